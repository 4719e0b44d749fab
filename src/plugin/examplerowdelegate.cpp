#include "examplerowdelegate.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>

namespace Quorlet::Internal {

namespace {

const int STATE_MARGIN = 6;

QString stateText(const QModelIndex &index)
{
    return index.data(Qt::StatusTipRole).toString();
}

} // namespace

void ExampleRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    const QString state = stateText(index);
    if (state.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    QStyleOptionViewItem nameOption(option);
    initStyleOption(&nameOption, index);
    QFont stateFont = nameOption.font;
    stateFont.setStrikeOut(false);
    stateFont.setItalic(true);
    const QFontMetrics metrics(stateFont);
    // The state takes the room that the name leaves, and at least half of the row.
    const int nameWidth = QFontMetrics(nameOption.font).horizontalAdvance(nameOption.text)
                          + 2 * STATE_MARGIN;
    const int room = std::max(option.rect.width() - nameWidth, option.rect.width() / 2);
    const int stateWidth = std::min(metrics.horizontalAdvance(state) + 2 * STATE_MARGIN, room);

    // The name gets the room that the state leaves; the background spans the whole row.
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &nameOption, painter, option.widget);
    nameOption.rect.setRight(option.rect.right() - stateWidth);
    nameOption.backgroundBrush = Qt::NoBrush;
    QStyleOptionViewItem textOnly(nameOption);
    textOnly.state &= ~QStyle::State_HasFocus;
    style->drawControl(QStyle::CE_ItemViewItem, &textOnly, painter, option.widget);

    QRect stateRect = option.rect;
    stateRect.setLeft(option.rect.right() - stateWidth);
    stateRect.adjust(STATE_MARGIN, 0, -STATE_MARGIN, 0);
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal
                                                                            : QPalette::Disabled;
    painter->save();
    painter->setFont(stateFont);
    painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText
                                                         : QPalette::PlaceholderText));
    painter->drawText(stateRect, Qt::AlignRight | Qt::AlignVCenter,
                      metrics.elidedText(state, Qt::ElideRight, stateRect.width()));
    painter->restore();
}

QSize ExampleRowDelegate::sizeHint(const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QString state = stateText(index);
    if (!state.isEmpty())
        size.rwidth() += QFontMetrics(option.font).horizontalAdvance(state) + 2 * STATE_MARGIN;
    return size;
}

} // namespace Quorlet::Internal
