// TControl and TWinControl: the common ground of the forms' controls. A control
// is a component (its owner frees it) placed in a parent; its position is in the
// parent's client area, and its anchors keep its distances to the parent's edges
// when the parent is resized.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/vcl/Graphics.h"

// The backend's window type (vcl::NativeWindow), from the folder the build
// chose: linux/ (Qt Widgets) or windows/ (Win32).
#include <VclApi.h>

class TWinControl;
class TForm;
namespace vcl {
class ControlHost;
}

enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;

struct TSizeConstraints {
    int MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0; // 0: no limit
};

enum TCursor { crDefault, crHandPoint, crHourGlass };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

class TControl : public TComponent {
public:
    ~TControl() override;

    // The window behind the control (a Qt widget, a Win32 window); for the
    // platform layer, its tests, and the system's calls that take an owner window.
    vcl::NativeWindow Handle() const { return window_; }

    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);
    TForm* ParentForm() const;

    virtual int Left() const;
    virtual int Top() const;
    virtual int Width() const;
    virtual int Height() const;
    void SetLeft(int v) { SetBounds(v, Top(), Width(), Height()); }
    void SetTop(int v) { SetBounds(Left(), v, Width(), Height()); }
    void SetWidth(int v) { SetBounds(Left(), Top(), v, Height()); }
    void SetHeight(int v) { SetBounds(Left(), Top(), Width(), v); }
    virtual void SetBounds(int left, int top, int width, int height);

    TAnchors Anchors() const { return anchors_; }
    void SetAnchors(TAnchors anchors);
    const TSizeConstraints& Constraints() const { return constraints_; }
    virtual void SetConstraints(const TSizeConstraints& constraints);

    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);

    // Caption and Text are one property of the platform: what the control shows.
    UnicodeString Caption() const { return GetText(); }
    void SetCaption(const UnicodeString& text) { SetText(text); }
    virtual UnicodeString GetText() const { return text_; }
    virtual void SetText(const UnicodeString& text) { text_ = text; }
    UnicodeString Text() const { return GetText(); }

    // Setting the font (or any of its parts) ends ParentFont.
    TFont& Font() { return font_; }
    const TFont& Font() const { return font_; }
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool parentFont);
    TColor Color() const { return color_; }
    virtual void SetColor(TColor color);
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor);

    // What a screen reader says the control is, where its caption alone does
    // not tell a listener (a picker, the list, a progress bar, a link): the
    // name the system's accessibility gives other programs. Empty: the
    // system's own (the caption). The caption shown does not change.
    const UnicodeString& AccessibleName() const { return accessibleName_; }
    void SetAccessibleName(const UnicodeString& name);

    TNotifyEvent OnClick;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;

    // The platform calls these; they run the events, and an exception that
    // escapes an event goes to the application's standard error display.
    virtual void Click();
    void MouseEnter();
    void MouseLeave();
    // A click with the mouse on the control itself (labels, pictures): buttons
    // and lists have their own click.
    virtual bool ClicksOnMouseUp() const { return false; }
    virtual void FontChanged() {}

    // Called by the parent after it was resized: move and size by the anchors.
    // Always: placed even where its bounds read as before (the window layer
    // scales the same bounds to another display).
    void ParentResized(bool always = false);

protected:
    TControl(TComponent* owner, vcl::NativeWindow window);
    // Places the widget; a windowed control then re-places its children.
    void SetWidgetGeometry(int left, int top, int width, int height);
    virtual void PlaceWidget(int left, int top, int width, int height);
    // Width and height within the constraints.
    int ConstrainWidth(int w) const;
    int ConstrainHeight(int h) const;
    void UpdateAnchorRules();
    void InheritFont(const TFont& parentFont);
    // Leaves the parent's lists of controls and of tab stops; joins the new
    // parent's (at the end of both).
    void LeaveParent();
    void JoinParent(TWinControl* parent);
    // The top of the control's chain of parents (the form, when placed on one).
    TWinControl* RootParent() const;

private:
    friend class TWinControl;
    friend class vcl::ControlHost;

    vcl::NativeWindow window_;
    std::unique_ptr<vcl::ControlHost> host_;
    TWinControl* parent_ = nullptr;
    TAnchors anchors_ = akLeft | akTop;
    TSizeConstraints constraints_;
    bool enabled_ = true;
    bool visible_ = true;
    bool parentFont_ = true;
    bool applyingParentFont_ = false;
    UnicodeString text_;
    TFont font_;
    TColor color_ = clBtnFace;
    TCursor cursor_ = crDefault;
    UnicodeString accessibleName_;
    // The bounds and the parent's client size when the bounds were last set.
    struct {
        int left = 0, top = 0, width = 0, height = 0, parentWidth = 0, parentHeight = 0;
    } rule_;
};

class TWinControl : public TControl {
public:
    ~TWinControl() override;

    // Where focus goes with Tab: the order among the parent's windowed controls.
    int TabOrder() const;
    void SetTabOrder(int order);
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool tabStop);

    virtual int ClientWidth() const;
    virtual int ClientHeight() const;

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int index) const { return controls_.at(static_cast<std::size_t>(index)); }

    void SetFocus();
    bool Focused() const;

    // Re-places every child by its anchors (after this control was resized).
    void AlignControls();

    // Every windowed control under this one, in the order Tab visits them
    // (each control's children right after it); whether each takes the focus
    // is the backend's to say.
    void CollectTabChain(std::vector<TWinControl*>& chain) const;

protected:
    TWinControl(TComponent* owner, vcl::NativeWindow window);
    // The order in which Tab visits the windowed controls of a top-level control.
    void UpdateTabChain();

private:
    friend class TControl;

    std::vector<TControl*> controls_;
    std::vector<TWinControl*> tabList_;
    bool tabStop_ = true;
};

// Runs an event handler; an exception that escapes it is shown by the standard
// error display (the message loop goes on).
void DispatchEvent(const TNotifyEvent& event, TObject* sender);
