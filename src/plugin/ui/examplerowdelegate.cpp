/*
 * Paints a row in steps that build on each other: the background over the whole row, the title
 * through the style, then the state and the folder name as quiet text. The title is measured
 * first, because its width decides how much room the state gets, and the title's rectangle is cut
 * by the state's width in turn. sizeHint reserves the height and width that paint divides up, so a
 * change to the margins or lines of one has to be followed in the other.
 */
#include "examplerowdelegate.h"

#include "examplerow.h"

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

// The folder name, where it says more than the title.
QString secondLine(const QModelIndex &index)
{
    const QString name = index.data(ExampleRow::NameRole).toString();
    // An empty result means that paint leaves the second line out and gives the title the full
    // height.
    return name == index.data(Qt::DisplayRole).toString() ? QString() : name;
}

QPalette::ColorGroup colorGroup(const QStyleOptionViewItem &option)
{
    return option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
}

// Secondary text: the state and the folder name.
void drawQuiet(QPainter *painter, const QStyleOptionViewItem &option, const QFont &font,
               const QRect &rect, Qt::Alignment alignment, const QString &text)
{
    // The placeholder colour is meant for the normal base; on the highlight of a selected row the
    // text takes the highlight's own colour.
    const bool selected = option.state & QStyle::State_Selected;
    // Saved and restored so that the font and pen do not leak into what the view paints next.
    painter->save();
    painter->setFont(font);
    painter->setPen(option.palette.color(colorGroup(option), selected ? QPalette::HighlightedText
                                                                      : QPalette::PlaceholderText));
    painter->drawText(rect, alignment | Qt::AlignVCenter,
                      QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width()));
    painter->restore();
}

} // namespace

void ExampleRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    QStyleOptionViewItem titleOption(option);
    // Fills in the item's text, font and brushes, among them the strike-out and italics that
    // ExampleRow::describe sets; the widths below have to be measured with that font.
    initStyleOption(&titleOption, index);
    const QString state = stateText(index);
    const QString name = secondLine(index);

    // The title's strike-out is for the title alone: "to be removed" and the folder name stay
    // readable.
    QFont quietFont = titleOption.font;
    quietFont.setStrikeOut(false);
    QFont stateFont = quietFont;
    stateFont.setItalic(true);
    // The state takes the room that the title leaves, and at most half of the row.
    const int titleWidth = QFontMetrics(titleOption.font).horizontalAdvance(titleOption.text)
                           + 2 * STATE_MARGIN;
    // In a row 300 wide, a title of 100 plus margins takes 112, so the state may have 188. A title
    // of 250 would leave 38; half of the row, 150, is granted instead, and the title is elided. A
    // state needing less than its room takes just its own width.
    const int room = std::max(option.rect.width() - titleWidth, option.rect.width() / 2);
    const int stateWidth = state.isEmpty()
                               ? 0
                               : std::min(QFontMetrics(stateFont).horizontalAdvance(state)
                                              + 2 * STATE_MARGIN,
                                          room);

    // The background spans the whole row; the title gets the first line less the state.
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &titleOption, painter, option.widget);
    QRect firstLine = option.rect;
    // QRect's bottom belongs to the rectangle. A row from 0 with height 40 has its first line at 0
    // to 20, and the name gets 21 to 39.
    if (!name.isEmpty())
        firstLine.setBottom(option.rect.top() + option.rect.height() / 2);
    QStyleOptionViewItem textOnly(titleOption);
    textOnly.rect = firstLine.adjusted(0, 0, -stateWidth, 0);
    // The background is painted already. Without brush and focus flag the style neither fills it
    // again behind the title nor draws a focus frame round the title alone.
    textOnly.backgroundBrush = Qt::NoBrush;
    textOnly.state &= ~QStyle::State_HasFocus;
    style->drawControl(QStyle::CE_ItemViewItem, &textOnly, painter, option.widget);

    if (!state.isEmpty()) {
        QRect stateRect = firstLine;
        stateRect.setLeft(firstLine.right() - stateWidth);
        drawQuiet(painter, option, stateFont, stateRect.adjusted(STATE_MARGIN, 0, -STATE_MARGIN, 0),
                  Qt::AlignRight, state);
    }
    if (!name.isEmpty()) {
        // Where the style draws the title's text: inside its rectangle, less the text margin.
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &textOnly,
                                                     option.widget);
        // Follows the style's own text margin so that the name begins under the title's first
        // letter; a fixed offset would fit one style and miss in others.
        const int left = textRect.left()
                         + style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget)
                         + 1;
        const QRect nameRect(left, firstLine.bottom() + 1, option.rect.right() - left,
                             option.rect.bottom() - firstLine.bottom());
        drawQuiet(painter, option, quietFont, nameRect.adjusted(0, 0, -STATE_MARGIN, 0),
                  Qt::AlignLeft, name);
    }
}

QSize ExampleRowDelegate::sizeHint(const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The second line is added even when the name equals the title, or the rows would differ in
    // height. A base of 120 by 20 with a line spacing of 16 and a state 60 wide becomes 192 by 36.
    size.rheight() += QFontMetrics(option.font).lineSpacing();
    const QString state = stateText(index);
    if (!state.isEmpty())
        size.rwidth() += QFontMetrics(option.font).horizontalAdvance(state) + 2 * STATE_MARGIN;
    return size;
}

} // namespace Quorlet::Internal
