// The Windows backend on displays of other scales: a form designed at 96 DPI
// laid out again when the system tells it it is on a display of another DPI
// (WM_DPICHANGED, as when it is dragged to another monitor): places, sizes,
// fonts, the list's rows and the hit-testing of its check boxes, the form's
// limits and the picture, each by DPI / 96, while the program keeps reading
// its designed numbers and nothing the user set is lost.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/vcl/CheckLst.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/support/vcl/Testing.h"
#include "tests/support/vcl/windows/MemoryBitmap.h"

namespace {

int Scaled(int design, int dpi) {
    return MulDiv(design, dpi, 96);
}

RECT InParent(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(w), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

LOGFONTW FontOf(HWND w) {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0)), sizeof font, &font);
    return font;
}

// The frame's pixels, as the system adds them to a client area: at the DPI
// the system knows the window by (Wine knows one DPI for every display, so
// the frame stays as it is when a test only tells the form of another).
SIZE Frame(HWND w) {
    const UINT dpi = GetDpiForWindow(w);
    RECT r{0, 0, 100, 100};
    AdjustWindowRectExForDpi(&r, static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(GetWindowLongW(w, GWL_EXSTYLE)),
                             dpi);
    return SIZE{r.right - r.left - 100, r.bottom - r.top - 100};
}

// Tells the form it is now on a display of that DPI, with the rectangle the
// system suggests there (the client area's design times the scale).
void MoveToDpi(TForm* form, int dpi, int clientWidth, int clientHeight) {
    RECT now{};
    GetWindowRect(form->Handle(), &now);
    const SIZE frame = Frame(form->Handle());
    RECT suggested{now.left, now.top, now.left + Scaled(clientWidth, dpi) + frame.cx,
                   now.top + Scaled(clientHeight, dpi) + frame.cy};
    SendMessageW(form->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    vcltest::ProcessEvents();
}

// The extent of a text in Tahoma of that height, and the font's line height.
SIZE TextExtent(const wchar_t* text, int height) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(lf.lfFaceName, L"Tahoma", LF_FACESIZE);
    HFONT font = CreateFontIndirectW(&lf);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    size.cy = tm.tmHeight;
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    return size;
}

void PostClick(HWND w, POINT p) {
    PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    PostMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    vcltest::ProcessEvents();
}

// A form of the main window's kind, smaller, so that at 200 % it still fits
// the tests' screen (Wine's undrawn one, 1024 x 768): a list anchored on every
// side, a button at the bottom, a group box on the right with a check box, a
// label, a picker and a progress bar in it, and a picture.
class ScaledForm : public testing::Test {
protected:
    void SetUp() override {
        form_.SetClientWidth(380);
        form_.SetClientHeight(340);
        // Limits below the design's size, so that the client area is the
        // designed one whatever this system's frame (the main window's own
        // minimum may need more of a thin frame).
        form_.SetConstraints({300, 250, 0, 0});
        form_.Font().SetName(u"Tahoma");
        form_.Font().SetHeight(-11);
        list_ = Place(new TCheckListBox(&form_), &form_, {8, 8, 200, 300},
                      akLeft | akTop | akRight | akBottom);
        list_->SetItemHeight(13);
        list_->SetConstraints({150, 200, 0, 0});
        for (const char16_t* item : {u"Автобусы", u"ПАЗ-3205 - А123ВС77", u"00042"})
            list_->Items().Add(item);
        list_->SetHeader(0, true);
        button_ = Place(new TButton(&form_), &form_, {8, 316, 90, 21}, akLeft | akBottom);
        button_->SetCaption(u"Выбрать все");
        box_ = Place(new TGroupBox(&form_), &form_, {214, 8, 160, 128}, akTop | akRight);
        box_->SetCaption(u"Выбор периода");
        check_ = Place(new TCheckBox(&form_), box_, {16, 104, 129, 17}, akLeft | akTop);
        check_->SetCaption(u"Разбивать на рейсы");
        picker_ = Place(new TDateTimePicker(&form_), box_, {35, 46, 81, 21}, akLeft | akTop);
        bar_ = Place(new TProgressBar(&form_), box_, {16, 84, 130, 12}, akLeft | akTop);
        label_ = new TLabel(&form_);
        label_->SetParent(box_);
        label_->SetBounds(16, 50, 0, 0);
        label_->SetCaption(u"по");
        image_ = Place(new TImage(&form_), &form_, {214, 150, 106, 108}, akLeft | akTop);
        image_->Picture().LoadFromFile(u":/app/Logo.png");
        ASSERT_TRUE(vcltest::ShowAndWait(&form_));
    }

    template <class T> T* Place(T* c, TWinControl* parent, RECT place, TAnchors anchors) {
        c->SetParent(parent);
        c->SetBounds(place.left, place.top, place.right, place.bottom);
        c->SetAnchors(anchors);
        return c;
    }

    TForm form_{nullptr};
    TCheckListBox* list_ = nullptr;
    TButton* button_ = nullptr;
    TGroupBox* box_ = nullptr;
    TCheckBox* check_ = nullptr;
    TDateTimePicker* picker_ = nullptr;
    TProgressBar* bar_ = nullptr;
    TLabel* label_ = nullptr;
    TImage* image_ = nullptr;
};

TEST_F(ScaledForm, IsLaidOutAgainFromItsDesignAtEachDisplaysDpi) {
    list_->SetChecked(2, true);
    check_->SetChecked(true);
    struct Placed {
        TControl* control;
        RECT design; // left, top, width, height
    };
    const std::vector<Placed> placed = {
        {list_, {8, 8, 200, 300}},    {button_, {8, 316, 90, 21}}, {box_, {214, 8, 160, 128}},
        {check_, {16, 104, 129, 17}}, {picker_, {35, 46, 81, 21}}, {bar_, {16, 84, 130, 12}},
        {image_, {214, 150, 106, 108}}};
    // Up through the scales of the common displays and back to 96.
    for (int dpi : {120, 144, 192, 96}) {
        SCOPED_TRACE(testing::Message() << dpi << " DPI");
        MoveToDpi(&form_, dpi, 380, 340);
        RECT client{};
        GetClientRect(form_.Handle(), &client);
        EXPECT_NEAR(client.right, Scaled(380, dpi), 1);
        EXPECT_NEAR(client.bottom, Scaled(340, dpi), 1);
        for (const Placed& p : placed) {
            SCOPED_TRACE(testing::Message() << "control at " << p.design.left << ","
                                            << p.design.top);
            const RECT r = InParent(p.control->Handle());
            EXPECT_NEAR(r.left, Scaled(p.design.left, dpi), 1);
            EXPECT_NEAR(r.top, Scaled(p.design.top, dpi), 1);
            EXPECT_NEAR(r.right - r.left, Scaled(p.design.right, dpi), 1);
            EXPECT_NEAR(r.bottom - r.top, Scaled(p.design.bottom, dpi), 1);
            // The program reads its design back, whatever the display.
            EXPECT_NEAR(p.control->Left(), p.design.left, 1);
            EXPECT_NEAR(p.control->Width(), p.design.right, 1);
        }
        EXPECT_NEAR(form_.ClientWidth(), 380, 1);
        // Fonts made at the DPI from the designed height.
        for (TControl* c : std::initializer_list<TControl*>{list_, button_, check_, picker_})
            EXPECT_EQ(FontOf(c->Handle()).lfHeight, Scaled(-11, dpi));
        EXPECT_EQ(form_.Font().Height(), -11) << "the design's height stays the program's";
        // A label (drawn here, it keeps its font to itself) is as large as
        // its text in the design's font at this DPI, at its scaled place.
        const SIZE text = TextExtent(L"по", Scaled(-11, dpi));
        const RECT label = InParent(label_->Handle());
        EXPECT_NEAR(label.left, Scaled(16, dpi), 1);
        EXPECT_GE(label.right - label.left, text.cx) << "the label's text is cut";
        EXPECT_GE(label.bottom - label.top, text.cy) << "the label's text is cut";
        // The list's rows: the design's height times the scale.
        EXPECT_NEAR(SendMessageW(list_->Handle(), LB_GETITEMHEIGHT, 0, 0), Scaled(13, dpi), 1);
        // Nothing the user set is lost.
        EXPECT_TRUE(list_->Checked(2));
        EXPECT_FALSE(list_->Checked(1));
        EXPECT_TRUE(check_->Checked());
        // The limits are the design's at this scale.
        MINMAXINFO limits{};
        SendMessageW(form_.Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
        const SIZE frame = Frame(form_.Handle());
        EXPECT_NEAR(limits.ptMinTrackSize.x,
                    Scaled(300 - form_.Width() + form_.ClientWidth(), dpi) + frame.cx, 1);
        EXPECT_NEAR(limits.ptMinTrackSize.y,
                    Scaled(250 - form_.Height() + form_.ClientHeight(), dpi) + frame.cy, 1);
    }
}

// The check box of a vehicle's row is where it is drawn at the display's
// scale: a click in its scaled place ticks, one beside it selects only.
TEST_F(ScaledForm, TheListsCheckBoxesAreHitWhereTheyAreDrawnAtEveryScale) {
    for (int dpi : {96, 120, 144, 192}) {
        SCOPED_TRACE(testing::Message() << dpi << " DPI");
        MoveToDpi(&form_, dpi, 380, 340);
        RECT row{};
        SendMessageW(list_->Handle(), LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
        EXPECT_NEAR(row.bottom - row.top, Scaled(13, dpi), 1);
        const int middle = (row.top + row.bottom) / 2;
        // Designed: the box is 13 wide from 2 in; 8 is inside it, 19 beyond.
        list_->SetChecked(1, false);
        PostClick(list_->Handle(), POINT{row.left + Scaled(8, dpi), middle});
        EXPECT_TRUE(list_->Checked(1)) << "a click on the scaled check box";
        PostClick(list_->Handle(), POINT{row.left + Scaled(19, dpi), middle});
        EXPECT_TRUE(list_->Checked(1)) << "a click beside the box selects only";
        EXPECT_EQ(list_->ItemIndex(), 1);
    }
}

// Resizable as designed at any scale: the list grows with the window, the
// button keeps to the bottom, and the window is never made smaller than its
// designed minimum at the scale.
TEST_F(ScaledForm, ResizesByItsAnchorsAndKeepsItsMinimumAtAScale) {
    // 125 %: the window, grown, still fits the tests' screen.
    const int dpi = 120;
    MoveToDpi(&form_, dpi, 380, 340);
    EXPECT_TRUE(GetWindowLongW(form_.Handle(), GWL_STYLE) & WS_MAXIMIZEBOX);
    vcltest::ResizeClient(&form_, 580, 440);
    RECT list = InParent(list_->Handle()), button = InParent(button_->Handle());
    EXPECT_NEAR(list.right - list.left, Scaled(200 + 200, dpi), 2);
    EXPECT_NEAR(list.bottom - list.top, Scaled(300 + 100, dpi), 2);
    EXPECT_NEAR(button.top, Scaled(316 + 100, dpi), 2);
    EXPECT_NEAR(InParent(box_->Handle()).left, Scaled(214 + 200, dpi), 2);
    vcltest::ResizeClient(&form_, 100, 100);
    RECT outer{};
    GetWindowRect(form_.Handle(), &outer);
    MINMAXINFO limits{};
    SendMessageW(form_.Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_GE(outer.right - outer.left, limits.ptMinTrackSize.x);
    EXPECT_GE(outer.bottom - outer.top, limits.ptMinTrackSize.y);
    EXPECT_GT(limits.ptMinTrackSize.x, 300 + 40) << "the minimum grows with the scale";
    list = InParent(list_->Handle());
    EXPECT_GE(list.right - list.left, Scaled(150, dpi) - 1) << "the list's own minimum";
}

// A control placed on the form after it moved is made at the form's DPI.
TEST_F(ScaledForm, AControlPlacedLaterTakesTheFormsScale) {
    const int dpi = 192;
    MoveToDpi(&form_, dpi, 380, 340);
    auto* later = new TButton(&form_);
    later->SetParent(&form_);
    later->SetBounds(250, 300, 97, 25);
    const RECT r = InParent(later->Handle());
    EXPECT_NEAR(r.left, Scaled(250, dpi), 1);
    EXPECT_NEAR(r.right - r.left, Scaled(97, dpi), 1);
    EXPECT_EQ(FontOf(later->Handle()).lfHeight, Scaled(-11, dpi));
}

// The picture is drawn at the scale, smoothed: at 200 % a blocky enlargement
// would make every 2 x 2 square of the drawing one colour.
TEST_F(ScaledForm, ThePictureIsDrawnLargerAndSmoothAtTwiceTheScale) {
    MoveToDpi(&form_, 192, 380, 340);
    HWND w = image_->Handle();
    RECT client{};
    GetClientRect(w, &client);
    const vcltest::MemoryBitmap picture(client.right, client.bottom);
    SendMessageW(w, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(picture.Dc()), PRF_CLIENT);
    GdiFlush();
    auto at = [&](int x, int y) { return picture.At(x, y); };
    const std::uint32_t background = at(client.right - 1, client.bottom - 1);
    // The picture (47 x 48) covers 94 x 96 pixels; beyond it the background.
    int drawnRight = 0, drawnBottom = 0, mixedSquares = 0, squares = 0;
    for (int y = 0; y < client.bottom; ++y)
        for (int x = 0; x < client.right; ++x)
            if (at(x, y) != background) {
                drawnRight = std::max(drawnRight, x + 1);
                drawnBottom = std::max(drawnBottom, y + 1);
            }
    for (int y = 0; y + 1 < 96; y += 2)
        for (int x = 0; x + 1 < 94; x += 2) {
            const std::uint32_t c = at(x, y);
            if (c == background) continue;
            ++squares;
            if (at(x + 1, y) != c || at(x, y + 1) != c || at(x + 1, y + 1) != c) ++mixedSquares;
        }
    EXPECT_GT(drawnRight, 80) << "drawn at twice its size";
    EXPECT_GT(drawnBottom, 80) << "drawn at twice its size";
    EXPECT_LE(drawnRight, 94 + 1);
    ASSERT_GT(squares, 100);
    EXPECT_GT(mixedSquares * 10, squares) << "a blocky enlargement, not a smooth one";
}

} // namespace
