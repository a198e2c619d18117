#include "platform/vcl/CheckLst.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStaticText>
#include <QStyledItemDelegate>

#include "platform/rtl/Exception.h"
#include "platform/vcl/linux/QtBridge.h"

namespace {

// Item data: the program's value, and whether the item is a header. A header
// keeps its own check state apart, since it shows no box.
constexpr int DataRole = Qt::UserRole;
constexpr int HeaderRole = Qt::UserRole + 1;
constexpr int HeaderCheckRole = Qt::UserRole + 2;

class ListWidget : public QListWidget {
public:
    TCheckListBox* owner = nullptr;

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

void MakeVehicleItem(QListWidgetItem* item) {
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setData(HeaderRole, false);
    item->setCheckState(item->data(HeaderCheckRole).toBool() ? Qt::Checked : Qt::Unchecked);
    item->setData(Qt::BackgroundRole, QVariant());
    item->setData(Qt::ForegroundRole, QVariant());
    item->setData(Qt::FontRole, QVariant());
}

void MakeHeaderItem(QListWidgetItem* item, const TCheckListBox* owner, const QWidget* w) {
    item->setData(HeaderCheckRole, item->checkState() == Qt::Checked);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setData(HeaderRole, true);
    item->setData(Qt::CheckStateRole, QVariant()); // no box at all
    item->setBackground(vcl::ToQColor(owner->HeaderBackgroundColor(), w));
    item->setForeground(vcl::ToQColor(owner->HeaderColor(), w));
    QFont f = w->font();
    f.setBold(true);
    item->setFont(f);
}

class ListItems : public TStrings {
public:
    explicit ListItems(TCheckListBox* owner) : owner_(owner) {}
    int Count() const override { return list() ? list()->count() : 0; }
    UnicodeString Strings(int index) const override {
        return vcl::FromQString(Item(index)->text());
    }
    void SetStrings(int index, const UnicodeString& text) override {
        Item(index)->setText(vcl::ToQString(text));
    }
    std::intptr_t Objects(int index) const override {
        return static_cast<std::intptr_t>(Item(index)->data(DataRole).toLongLong());
    }
    void SetObjects(int index, std::intptr_t data) override {
        Item(index)->setData(DataRole, QVariant::fromValue<qlonglong>(data));
    }
    void Insert(int index, const UnicodeString& text, std::intptr_t data) override {
        CheckIndex(index, true);
        auto* item = new QListWidgetItem(vcl::ToQString(text));
        item->setData(DataRole, QVariant::fromValue<qlonglong>(data));
        item->setData(HeaderCheckRole, false);
        MakeVehicleItem(item);
        list()->insertItem(index, item);
    }
    void Delete(int index) override {
        QListWidgetItem* item = Item(index);
        Delegate()->Forget(item);
        delete item;
    }
    void Clear() override {
        if (!list()) return;
        list()->clear();
        Delegate()->ForgetAll();
    }
    QListWidgetItem* Item(int index) const {
        CheckIndex(index);
        return list()->item(index);
    }

private:
    QListWidget* list() const { return List(owner_); }
    const ItemDelegate* Delegate() const {
        return static_cast<const ItemDelegate*>(list()->itemDelegate());
    }
    TCheckListBox* owner_;
};

} // namespace

TCheckListBox::TCheckListBox(TComponent* owner)
    : TWinControl(owner, new ListWidget), items_(std::make_unique<ListItems>(this)) {
    auto* l = List(this);
    l->owner = this;
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    l->setSortingEnabled(false);
    l->setUniformItemSizes(false);
    l->setItemDelegate(new ItemDelegate(this, l));
    SetBounds(0, 0, 121, 97);
}

TCheckListBox::~TCheckListBox() {
    if (Handle()) List(this)->owner = nullptr;
}

bool TCheckListBox::Checked(int index) const {
    const QListWidgetItem* item = static_cast<const ListItems&>(*items_).Item(index);
    if (item->data(HeaderRole).toBool()) return item->data(HeaderCheckRole).toBool();
    // The state is kept as an int; reading it as one skips the enum conversion
    // of checkState(), which counting the ticks of a large fleet pays per item.
    return item->data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

void TCheckListBox::SetChecked(int index, bool checked) {
    QListWidgetItem* item = static_cast<ListItems&>(*items_).Item(index);
    if (item->data(HeaderRole).toBool())
        item->setData(HeaderCheckRole, checked);
    else
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

bool TCheckListBox::Header(int index) const {
    return static_cast<const ListItems&>(*items_).Item(index)->data(HeaderRole).toBool();
}

void TCheckListBox::SetHeader(int index, bool header) {
    QListWidgetItem* item = static_cast<ListItems&>(*items_).Item(index);
    if (item->data(HeaderRole).toBool() == header) return;
    if (header)
        MakeHeaderItem(item, this, Handle());
    else
        MakeVehicleItem(item);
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
