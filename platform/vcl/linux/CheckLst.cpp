#include "platform/vcl/CheckLst.h"

#include <QAccessible>
#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStaticText>
#include <QStyledItemDelegate>

#include "platform/vcl/Backend.h"
#include "platform/vcl/linux/QtBridge.h"

namespace {

// Whether the row shows a header (its colours, font, and no box). The item's
// data, kind and check are the list's own (../CheckLst.cpp); a row's box is
// Qt's check state.
constexpr int HeaderRole = Qt::UserRole + 1;

class ListWidget : public QListWidget {
public:
    TCheckListBox* owner = nullptr;

    // A change of a row: where it is the user's tick or untick of a box (the
    // list's own changes find the check as it already is), the item's check
    // follows it.
    void RowChanged(QListWidgetItem* item) {
        const QVariant box = item->data(Qt::CheckStateRole);
        if (!owner || !box.isValid()) return;
        const int index = row(item);
        if (index < 0 || index >= owner->Count() || owner->Header(index)) return;
        owner->SetChecked(index, box.toInt() == Qt::Checked);
    }

protected:
    // Qt reports a click on an item as both a press and a change of the current
    // row; the list box reports it once. The click comes after Qt has moved the
    // selection, so the handler reads the new ItemIndex. Only the left button
    // selects and clicks: Qt's view would select on any button.
    void mousePressEvent(QMouseEvent* e) override {
        if (IgnoredButton(e)) return;
        QListWidget::mousePressEvent(e);
        ClickAt(e);
    }
    // The second click of a double click is a click of its own.
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (IgnoredButton(e)) return;
        QListWidget::mouseDoubleClickEvent(e);
        ClickAt(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (IgnoredButton(e)) return;
        QListWidget::mouseReleaseEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        // The space bar is the list's own (Qt's would only select a header).
        if (owner && e->key() == Qt::Key_Space && e->modifiers() == Qt::NoModifier) {
            e->accept();
            vcl::PressSpaceOnRow(owner, currentRow());
            return;
        }
        const int before = currentRow();
        QListWidget::keyPressEvent(e);
        if (owner && currentRow() != before && currentRow() >= 0) owner->ItemClicked();
    }

private:
    static bool IgnoredButton(QMouseEvent* e) {
        if (e->button() == Qt::LeftButton) return false;
        e->accept();
        return true;
    }
    // A click on an item's check box selects the item too, as every click on
    // an item does: the handler reads ItemIndex, which must not still name an
    // item clicked before (a header would toggle its group again).
    void ClickAt(QMouseEvent* e) {
        QListWidgetItem* item = itemAt(e->position().toPoint());
        if (!owner || !item) return;
        if (currentItem() != item) setCurrentItem(item);
        owner->ItemClicked();
    }
};

// The style works an item's size out by laying its text out, which costs
// about as much as drawing it; and the list lays every item out again each
// time a check changes. So the delegate keeps each item's size, and works it
// out again only when something it depends on has changed: the text, whether
// the item is a header (its font and box), the list's font or item height.
class ItemDelegate : public QStyledItemDelegate {
public:
    explicit ItemDelegate(const TCheckListBox* list, QObject* parent)
        : QStyledItemDelegate(parent), list_(list) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QString text = index.data(Qt::DisplayRole).toString();
        const bool header = index.data(HeaderRole).toBool();
        const int itemHeight = list_->ItemHeight();
        Known& known = known_[index.internalPointer()];
        if (known.size.isValid() && known.header == header && known.itemHeight == itemHeight &&
            known.text == text && known.font == option.font)
            return known.size;
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // The list's item height, but never so low that the text is cut.
        s.setHeight(std::max(itemHeight, option.fontMetrics.height()));
        known = {text, option.font, header, itemHeight, s};
        return s;
    }
    // The style draws everything of the item but its text; the text is drawn
    // from a layout kept for the item, where the style would lay it out anew
    // for each row every time the list is painted (the whole list is, when it
    // is greyed for a run and back).
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const QString text = opt.text;
        opt.text.clear();
        const QRect textArea = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect textRect = textArea.adjusted(margin, 0, -margin, 0);
        const QStaticText* laidOut = text.isEmpty() ? nullptr : LaidOut(index, text, opt.font);
        if (laidOut && laidOut->size().width() > textRect.width()) {
            // Too long for its row: the style's own drawing elides it.
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        if (!laidOut) return;
        QPalette::ColorGroup group =
            opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
            group = QPalette::Inactive;
        painter->save();
        painter->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected
                                                     ? QPalette::HighlightedText
                                                     : QPalette::Text));
        painter->setFont(opt.font);
        const QRect at = QStyle::alignedRect(opt.direction, opt.displayAlignment,
                                             laidOut->size().toSize(), textRect);
        painter->setClipRect(textArea, Qt::IntersectClip);
        painter->drawStaticText(at.topLeft(), *laidOut);
        painter->restore();
    }
    void Forget(const void* item) const {
        known_.remove(item);
        drawn_.remove(item);
    }
    void ForgetAll() const {
        known_.clear();
        drawn_.clear();
    }

private:
    struct Known {
        QString text;
        QFont font;
        bool header = false;
        int itemHeight = 0;
        QSize size; // invalid until worked out
    };
    struct Drawn {
        QString text;
        QFont font;
        QStaticText layout;
    };
    const QStaticText* LaidOut(const QModelIndex& index, const QString& text,
                               const QFont& font) const {
        Drawn& drawn = drawn_[index.internalPointer()];
        if (drawn.text != text || drawn.font != font || drawn.layout.text().isEmpty()) {
            drawn.text = text;
            drawn.font = font;
            drawn.layout.setText(text);
            drawn.layout.setTextFormat(Qt::PlainText);
            drawn.layout.setPerformanceHint(QStaticText::AggressiveCaching);
            drawn.layout.prepare(QTransform(), font);
        }
        return &drawn.layout;
    }
    const TCheckListBox* list_;
    mutable QHash<const void*, Known> known_; // by item
    mutable QHash<const void*, Drawn> drawn_; // by item, for those painted
};

ListWidget* List(const TControl* c) {
    return static_cast<ListWidget*>(c->Handle());
}

const ItemDelegate* DelegateOf(const QListWidget* list) {
    return static_cast<const ItemDelegate*>(list->itemDelegate());
}

void MakeVehicleItem(QListWidgetItem* item, bool checked) {
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setData(HeaderRole, false);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    item->setData(Qt::BackgroundRole, QVariant());
    item->setData(Qt::ForegroundRole, QVariant());
    item->setData(Qt::FontRole, QVariant());
}

// What assistive technology reads of the row besides its text and check: a
// header's name says it is a group, its description what activating it does.
void ShowRowToAssistiveTechnology(QListWidgetItem* item, const TCheckListBox* list, int index) {
    const bool header = list->Header(index);
    item->setData(Qt::AccessibleTextRole,
                  header ? QVariant(vcl::ToQString(vcl::RowAccessibleName(list, index))) : QVariant());
    item->setData(Qt::AccessibleDescriptionRole,
                  header ? QVariant(vcl::ToQString(vcl::RowAccessibleDescription(list, index)))
                         : QVariant());
}

void MakeHeaderItem(QListWidgetItem* item, const TCheckListBox* owner, const QWidget* w) {
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setData(HeaderRole, true);
    item->setData(Qt::CheckStateRole, QVariant()); // no box at all
    item->setBackground(vcl::ToQColor(owner->HeaderBackgroundColor(), w));
    item->setForeground(vcl::ToQColor(owner->HeaderColor(), w));
    QFont f = w->font();
    f.setBold(true);
    item->setFont(f);
}

} // namespace

TCheckListBox::TCheckListBox(TComponent* owner)
    : TWinControl(owner, new ListWidget), items_(MakeItems(this)) {
    auto* l = List(this);
    l->owner = this;
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    l->setSortingEnabled(false);
    l->setUniformItemSizes(false);
    l->setItemDelegate(new ItemDelegate(this, l));
    QObject::connect(l, &QListWidget::itemChanged, l,
                     [l](QListWidgetItem* item) { l->RowChanged(item); });
    SetBounds(0, 0, 121, 97);
}

TCheckListBox::~TCheckListBox() {
    if (Handle()) List(this)->owner = nullptr;
}

int TCheckListBox::ItemIndex() const {
    const auto* l = List(this);
    if (!l) return -1;
    const int row = l->currentRow();
    return row >= 0 && l->item(row)->isSelected() ? row : -1;
}

void TCheckListBox::SetItemIndex(int index) {
    auto* l = List(this);
    if (!l) return;
    if (index < 0 || index >= l->count()) {
        l->setCurrentRow(-1);
        l->clearSelection();
        return;
    }
    l->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

void TCheckListBox::SetItemHeight(int height) {
    itemHeight_ = height;
    if (Handle()) List(this)->doItemsLayout();
}

namespace vcl {

UnicodeString CheckListText(const TCheckListBox* list, int index) {
    const auto* l = List(list);
    return l ? FromQString(l->item(index)->text()) : UnicodeString();
}

void SetCheckListText(TCheckListBox* list, int index, const UnicodeString& text) {
    auto* l = List(list);
    if (!l) return;
    l->item(index)->setText(ToQString(text));
    ShowRowToAssistiveTechnology(l->item(index), list, index);
}

void InsertCheckListRow(TCheckListBox* list, int index, const UnicodeString& text) {
    auto* l = List(list);
    if (!l) return;
    auto* item = new QListWidgetItem(ToQString(text));
    MakeVehicleItem(item, false);
    l->insertItem(index, item);
}

void DeleteCheckListRow(TCheckListBox* list, int index) {
    auto* l = List(list);
    if (!l) return;
    QListWidgetItem* item = l->item(index);
    DelegateOf(l)->Forget(item);
    delete item;
}

void ClearCheckListRows(TCheckListBox* list) {
    auto* l = List(list);
    if (!l) return;
    l->clear();
    DelegateOf(l)->ForgetAll();
}

void ShowCheckListItem(TCheckListBox* list, int index) {
    auto* l = List(list);
    if (!l) return;
    QListWidgetItem* item = l->item(index);
    const bool header = list->Header(index);
    if (item->data(HeaderRole).toBool() != header) {
        if (header)
            MakeHeaderItem(item, list, l);
        else
            MakeVehicleItem(item, list->Checked(index));
        ShowRowToAssistiveTechnology(item, list, index);
        return;
    }
    // A header's check is kept by the list alone: its row shows no box.
    if (header) return;
    const Qt::CheckState check = list->Checked(index) ? Qt::Checked : Qt::Unchecked;
    if (item->checkState() == check) return;
    item->setCheckState(check);
    // A screen reader hears of the new check, whatever made it (Qt tells of
    // a changed row only as changed data, which says nothing of its check).
    if (!QAccessible::isActive()) return;
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(l);
    QAccessibleTableInterface* table = view ? view->tableInterface() : nullptr;
    if (QAccessibleInterface* cell = table ? table->cellAt(index, 0) : nullptr) {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(cell, changed);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace vcl
