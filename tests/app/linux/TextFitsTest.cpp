// The window and About at a display scale (QT_SCALE_FACTOR, set by ctest to
// 1.5 and 2): Qt scales the layer's designed lengths and fonts together, and
// no caption is cut at the scale: each control's text, in the control's own
// font, fits the room the control gives it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include <cstdlib>
#include <string>

#include "app/About.h"
#include "app/Main.h"
#include "tests/support/vcl/Testing.h"

namespace {

// The room a control leaves its text: its width less the style's own parts
// (a check box's box and spacing, a button's margins, a drop-down's arrow).
int RoomForText(const QWidget* w) {
    const QStyle* style = w->style();
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
        const bool check = qobject_cast<const QCheckBox*>(w) != nullptr;
        return w->width() -
               style->pixelMetric(check ? QStyle::PM_IndicatorWidth
                                        : QStyle::PM_ExclusiveIndicatorWidth,
                                  nullptr, w) -
               style->pixelMetric(check ? QStyle::PM_CheckBoxLabelSpacing
                                        : QStyle::PM_RadioButtonLabelSpacing,
                                  nullptr, w);
    }
    if (qobject_cast<const QPushButton*>(w))
        return w->width() - 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w);
    if (qobject_cast<const QComboBox*>(w)) return w->width() - 20;
    if (qobject_cast<const QGroupBox*>(w)) return w->width() - 16;
    return w->width();
}

QString TextOf(const QWidget* w) {
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
    return {};
}

// Every widget of the window with a text: the text whole in its font.
void ExpectEveryTextFits(TForm* form) {
    int texts = 0;
    for (const QWidget* w : form->Handle()->findChildren<QWidget*>()) {
        const QString text = TextOf(w);
        if (text.isEmpty() || !w->isVisible()) continue;
        ++texts;
        const int advance = w->fontMetrics().horizontalAdvance(text);
        EXPECT_LE(advance, RoomForText(w))
            << text.toStdString() << " is cut: " << advance << " of " << w->width();
        EXPECT_LE(w->fontMetrics().height(), w->height()) << text.toStdString() << " is cut";
    }
    EXPECT_GT(texts, 5) << "the window's texts were not found";
}

// A picture of the form at the scale, into TRASSANT_WINDOW_PICTURES when set
// (to compare with the Windows window's at the same scale).
void SavePicture(TForm* form, const char* name, const char* scale) {
    const char* folder = std::getenv("TRASSANT_WINDOW_PICTURES");
    if (!folder || !*folder) return;
    EXPECT_TRUE(vcltest::SaveWindowPicture(
        form, std::string(folder) + "/" + name + "-scale-" + scale + ".png"));
}

TEST(TextAtScale, EveryCaptionOfTheWindowAndOfAboutIsWhole) {
    const char* scale = std::getenv("QT_SCALE_FACTOR");
    ASSERT_TRUE(scale && *scale) << "run by ctest at a scale";
    SCOPED_TRACE(std::string("QT_SCALE_FACTOR=") + scale);
    TObjectPtr<TFormReport> form(new TFormReport(Application));
    // The window's texts as shown before a fill (the fill needs a host).
    form->OnShow = nullptr;
    ASSERT_TRUE(vcltest::ShowAndWait(form.get()));
    EXPECT_NEAR(form->Handle()->devicePixelRatioF(), std::atof(scale), 0.01);
    ExpectEveryTextFits(form.get());
    SavePicture(form.get(), "window", scale);
    TObjectPtr<TAboutForm> about(new TAboutForm(Application));
    ASSERT_TRUE(vcltest::ShowAndWait(about.get()));
    ExpectEveryTextFits(about.get());
    SavePicture(about.get(), "about", scale);
}

// The progress box with a group name of 100 characters and a vehicle text of
// 200, as a run shows them: each label ends at the box's inner edge, its text
// shortened with "…" where it is cut and whole in its tooltip, and every
// caption keeps its place before its value, at the design's positions.
TEST(TextAtScale, LongProgressTextsStayInsideTheirBox) {
    const char* scale = std::getenv("QT_SCALE_FACTOR");
    ASSERT_TRUE(scale && *scale) << "run by ctest at a scale";
    SCOPED_TRACE(std::string("QT_SCALE_FACTOR=") + scale);
    TObjectPtr<TFormReport> form(new TFormReport(Application));
    form->OnShow = nullptr;
    ASSERT_TRUE(vcltest::ShowAndWait(form.get()));
    UnicodeString group, vehicle;
    for (int i = 0; i < 10; ++i)
        group += u"Перевозки ";
    for (int i = 0; i < 20; ++i)
        vehicle += u"ПАЗ-3205 А";
    ASSERT_EQ(group.size(), 100u);
    ASSERT_EQ(vehicle.size(), 200u);
    form->lblGroup->SetCaption(group);
    form->lblTS->SetCaption(vehicle);
    form->lblProgress->SetCaption(u"4 из 4");
    vcltest::ProcessEvents();

    const QWidget* box = form->GroupBox4->Handle();
    const int inner = box->width() - 2; // inside the box's two-line frame
    const struct {
        TLabel* caption;
        TLabel* value;
        int valueLeft; // designed
        UnicodeString text;
        bool cut;
    } rows[] = {{form->Label6, form->lblGroup, 62, group, true},
                {form->Label7, form->lblTS, 62, vehicle, true},
                {form->Label1, form->lblProgress, 86, u"4 из 4", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(ToUtf8(row.caption->Caption()));
        const QWidget* caption = row.caption->Handle();
        const auto* value = static_cast<const QLabel*>(row.value->Handle());
        EXPECT_EQ(value->parentWidget(), box);
        EXPECT_EQ(value->x(), row.valueLeft) << "the value keeps the design's place";
        EXPECT_LE(caption->geometry().right(), value->x() - 1)
            << "the caption runs into its value";
        EXPECT_LE(value->geometry().right(), inner - 1) << "the value runs past the box";
        EXPECT_LE(value->fontMetrics().height(), value->height());
        EXPECT_EQ(row.value->Caption(), row.text) << "the text itself stays whole";
        const bool fits = value->fontMetrics().horizontalAdvance(value->text()) <= value->width();
        EXPECT_EQ(!fits, row.cut);
        EXPECT_EQ(value->toolTip(), row.cut ? value->text() : QString());
        if (row.cut) {
            EXPECT_EQ(value->width(), inner - row.valueLeft) << "cut at the box's inner edge";
        }
    }
    SavePicture(form.get(), "window-long-texts", scale);

    // A short text again: the label fits it, with no tooltip.
    form->lblTS->SetCaption(u"КамАЗ");
    const auto* ts = static_cast<const QLabel*>(form->lblTS->Handle());
    EXPECT_EQ(ts->width(), ts->fontMetrics().horizontalAdvance(QStringLiteral("КамАЗ")));
    EXPECT_TRUE(ts->toolTip().isEmpty());
}

} // namespace
