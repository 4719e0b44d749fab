/*
 * Draws an entry of a list of example sets: a bold name and, if the entry has a manifest path, two
 * smaller rows with a label and a path. sizeHint() and paint() decide on these rows by the same
 * test, and their spacing must add up to the same height. A change to the padding or the gaps in
 * one of them has to be made in the other.
 */
#include "examplesetdelegate.h"

#include <QApplication>
#include <QPainter>

namespace Ide::Internal {

namespace {

const int PADDING = 10;
const QColor SELECTED_BACKGROUND(0xdd, 0xe9, 0xfb);
const QColor HOVER_BACKGROUND(0xea, 0xee, 0xf3);
const QColor ACCENT(0x2f, 0x81, 0xf7);
const QColor NAME_COLOR(0x1f, 0x29, 0x37);
const QColor LABEL_COLOR(0x8a, 0x92, 0x9e);
const QColor PATH_COLOR(0x4b, 0x55, 0x63);

// The font must be sized in points, as pointSizeF() is -1 for one sized in pixels.
QFont smallFont(const QFont &font)
{
    QFont result = font;
    result.setPointSizeF(font.pointSizeF() * 0.82);
    return result;
}

} // namespace

ExampleSetDelegate::ExampleSetDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{}

QSize ExampleSetDelegate::sizeHint(const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    const QFontMetrics name(option.font);
    const QFontMetrics small(smallFont(option.font));
    // With a name 17 high and small text 14 high, an entry is 20 + 17 = 37 high, or 37 + 4 + 28 =
    // 69 with the two path rows.
    int height = 2 * PADDING + name.height();
    if (!index.data(ManifestPathRole).toString().isEmpty())
        height += 4 + 2 * small.height();
    // The width is fixed, as paint() elides the texts to the width it really gets.
    return {200, height};
}

void ExampleSetDelegate::paint(QPainter *painter,
                               const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // This takes 4 from the height and the text rectangle below another 16, together the 2 *
    // PADDING of sizeHint().
    const QRect rect = option.rect.adjusted(4, 2, -4, -2);
    const bool selected = option.state & QStyle::State_Selected;
    // Selection wins over hovering when both apply; with neither, the list's own background stays
    // visible.
    if (selected || option.state & QStyle::State_MouseOver) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(selected ? SELECTED_BACKGROUND : HOVER_BACKGROUND);
        painter->drawRoundedRect(rect, 6, 6);
        if (selected) {
            painter->setBrush(ACCENT);
            // A bar 3 pixels wide at the left edge, 6 short of the top and bottom. The text starts
            // 12 pixels in, clear of it.
            painter->drawRoundedRect(QRect(rect.left(), rect.top() + 6, 3, rect.height() - 12), 1.5,
                                     1.5);
        }
    }

    const QRect text = rect.adjusted(PADDING + 2, PADDING - 2, -PADDING, -PADDING + 2);
    QFont nameFont = option.font;
    nameFont.setBold(true);
    const QFontMetrics nameMetrics(nameFont);
    painter->setFont(nameFont);
    painter->setPen(NAME_COLOR);
    painter->drawText(QRect(text.left(), text.top(), text.width(), nameMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                             text.width()));

    const QString manifestPath = index.data(ManifestPathRole).toString();
    if (!manifestPath.isEmpty()) {
        const QFont font = smallFont(option.font);
        const QFontMetrics metrics(font);
        painter->setFont(font);
        const QString manifestLabel = tr("Manifests");
        const QString examplesLabel = tr("Examples");
        // The wider label sets the column for both rows, so that the paths line up in any
        // language; 8 is the gap between them.
        const int labelWidth = qMax(metrics.horizontalAdvance(manifestLabel),
                                    metrics.horizontalAdvance(examplesLabel))
                               + 8;
        // The same gap of 4 that sizeHint() counts.
        int y = text.top() + nameMetrics.height() + 4;
        const QList<QPair<QString, QString>> rows{
            {manifestLabel, manifestPath},
            {examplesLabel, index.data(ExamplesPathRole).toString()}};
        for (const auto &[label, path] : rows) {
            painter->setPen(LABEL_COLOR);
            painter->drawText(QRect(text.left(), y, labelWidth, metrics.height()),
                              Qt::AlignLeft | Qt::AlignVCenter, label);
            painter->setPen(PATH_COLOR);
            const int pathWidth = text.width() - labelWidth;
            painter->drawText(QRect(text.left() + labelWidth, y, pathWidth, metrics.height()),
                              Qt::AlignLeft | Qt::AlignVCenter,
                              metrics.elidedText(path, Qt::ElideMiddle, pathWidth));
            y += metrics.height();
        }
    }
    painter->restore();
}

} // namespace Ide::Internal
