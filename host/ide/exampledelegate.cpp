/*
 * Draws one example as a card of fixed size, from the data roles of ExamplesModel. paint() works
 * from back to front: shadow, card, clipped image, texts, and the border last. The texts share a
 * running y position, so each block starts below the one before it and the description gets the
 * height that is left. The helpers draw with the painter they are given, and two of them start
 * from its current font, so the order of the setFont() calls matters.
 */
#include "exampledelegate.h"

#include "examplesmodel.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace Ide::Internal {

namespace {

// A cell of 236 by 296 less MARGIN on both sides leaves a card of 224 by 284; less PADDING, the
// texts are 200 wide.
const int CARD_WIDTH = 236;
const int CARD_HEIGHT = 296;
const int MARGIN = 6;   // space around the card inside its cell
const int PADDING = 12; // space inside the card
const int IMAGE_HEIGHT = 136;
const int RADIUS = 10;

const QColor CARD_COLOR(0xff, 0xff, 0xff);
const QColor BORDER_COLOR(0xdc, 0xe1, 0xe8);
const QColor HOVER_COLOR(0x2f, 0x81, 0xf7);
// The last number is the alpha: 26 of 255, about a tenth opaque.
const QColor SHADOW_COLOR(0x10, 0x20, 0x40, 26);
const QColor IMAGE_BACKGROUND(0xee, 0xf2, 0xf7);
const QColor TITLE_COLOR(0x1f, 0x29, 0x37);
const QColor SET_COLOR(0x6b, 0x72, 0x80);
const QColor TEXT_COLOR(0x4b, 0x55, 0x63);
const QColor TAG_BACKGROUND(0xe6, 0xf0, 0xfd);
const QColor TAG_COLOR(0x1d, 0x5f, 0xb8);

// The base font must have its size in points: pointSizeF() is -1 for a font sized in pixels.
QFont scaledFont(const QFont &base, qreal factor, bool bold = false)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

} // namespace

ExampleDelegate::ExampleDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{}

QSize ExampleDelegate::cardSize()
{
    return {CARD_WIDTH, CARD_HEIGHT};
}

// The size does not depend on the content; paint() shortens or leaves out what does not fit.
QSize ExampleDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return cardSize();
}

void ExampleDelegate::paint(QPainter *painter,
                            const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    // The view uses the same painter for other cells, so its state must be put back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);

    const QRect card = option.rect.adjusted(MARGIN, MARGIN, -MARGIN, -MARGIN);
    const bool hovered = option.state & QStyle::State_MouseOver;
    const bool selected = option.state & QStyle::State_Selected;

    painter->setPen(Qt::NoPen);
    painter->setBrush(SHADOW_COLOR);
    // Drawn 2 pixels lower than the card, so that only a strip shows under it. MARGIN leaves room
    // for this inside the cell.
    painter->drawRoundedRect(QRectF(card).translated(0, 2), RADIUS, RADIUS);

    QPainterPath outline;
    // The half pixel puts the middle of a 1 pixel pen on pixel centres, which keeps the straight
    // edges sharp with antialiasing.
    outline.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), RADIUS, RADIUS);
    painter->fillPath(outline, CARD_COLOR);

    const QRect imageRect(card.left(), card.top(), card.width(), IMAGE_HEIGHT);
    // A second save, so that the clip ends with the image and does not cut the later drawing.
    painter->save();
    painter->setClipPath(outline);
    painter->fillRect(imageRect, IMAGE_BACKGROUND);
    paintImage(painter, imageRect.adjusted(PADDING, PADDING, -PADDING, -PADDING),
               index.data(Qt::DecorationRole).value<QImage>());
    painter->restore();

    // Starts 146 pixels below the top of the card, 10 below the image area, and ends 12 above the
    // bottom edge: 284 - 146 - 12 leaves a height of 126.
    const QRect text = card.adjusted(PADDING, IMAGE_HEIGHT + 10, -PADDING, -PADDING);
    int y = text.top();

    const QFont titleFont = scaledFont(option.font, 1.15, true);
    painter->setFont(titleFont);
    painter->setPen(TITLE_COLOR);
    const QFontMetrics titleMetrics(titleFont);
    const QString title = titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                  Qt::ElideRight, text.width());
    painter->drawText(QRect(text.left(), y, text.width(), titleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, title);
    y += titleMetrics.height() + 1;

    const QFont setFont = scaledFont(option.font, 0.85);
    painter->setFont(setFont);
    painter->setPen(SET_COLOR);
    const QFontMetrics setMetrics(setFont);
    painter->drawText(QRect(text.left(), y, text.width(), setMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      setMetrics.elidedText(index.data(ExamplesModel::SetNameRole).toString(),
                                            Qt::ElideRight, text.width()));
    y += setMetrics.height() + 8;

    // The painter still has the set name's font, which paintTags() scales again: from a 10 point
    // base, 10 * 0.85 * 0.82 gives tags of about 7 points.
    const int tagsHeight = paintTags(painter, QRect(text.left(), y, text.width(), 24),
                                     index.data(ExamplesModel::TagsRole).toStringList());
    // Without tags there is no gap either, and the description moves up.
    if (tagsHeight > 0)
        y += tagsHeight + 8;

    painter->setFont(scaledFont(option.font, 0.92));
    painter->setPen(TEXT_COLOR);
    // paintDescription() measures and draws with the font and pen set just above.
    paintDescription(painter, QRect(text.left(), y, text.width(), text.bottom() - y),
                     index.data(ExamplesModel::DescriptionRole).toString());

    // The border comes last because the image background reaches the card's edge and would cover
    // it.
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(hovered || selected ? HOVER_COLOR : BORDER_COLOR, selected ? 2 : 1));
    painter->drawPath(outline);
    painter->restore();
}

void ExampleDelegate::paintImage(QPainter *painter, const QRect &rect, const QImage &image) const
{
    if (image.isNull())
        return;
    // Small icons are shown at most twice their size so that they stay crisp.
    QSize size = image.size();
    // The smaller of the free area and twice the image, per side. In an area of 200 by 112, a 32
    // by 32 icon is drawn at 64 by 64, and a 512 by 256 picture at 200 by 100.
    const QSize limit = rect.size().boundedTo(image.size() * 2);
    size.scale(limit, Qt::KeepAspectRatio);
    QRect target(QPoint(), size);
    target.moveCenter(rect.center());
    painter->drawImage(target, image);
}

int ExampleDelegate::paintTags(QPainter *painter, const QRect &rect, const QStringList &tags) const
{
    if (tags.isEmpty())
        return 0;
    const QFont font = scaledFont(painter->font(), 0.82, true);
    const QFontMetrics metrics(font);
    // Three pixels above and below the text; the 16 added to the width below gives eight on either
    // side.
    const int height = metrics.height() + 6;
    painter->save();
    painter->setFont(font);
    int x = rect.left();
    for (const QString &tag : tags) {
        const int width = metrics.horizontalAdvance(tag) + 16;
        // QRect::right() is left + width - 1, hence the + 1. In a width of 200, texts 50, 60 and
        // 30 wide give chips at 0, 72 and 154, the last ending exactly at 200. The first tag that
        // does not fit ends the row, even if a later one is shorter.
        if (x + width > rect.right() + 1)
            break;
        const QRectF chip(x, rect.top(), width, height);
        painter->setPen(Qt::NoPen);
        painter->setBrush(TAG_BACKGROUND);
        // A radius of half the height makes the ends half circles.
        painter->drawRoundedRect(chip, height / 2.0, height / 2.0);
        painter->setPen(TAG_COLOR);
        painter->drawText(chip, Qt::AlignCenter, tag);
        x += width + 6;
    }
    painter->restore();
    return height;
}

void ExampleDelegate::paintDescription(QPainter *painter,
                                       const QRect &rect,
                                       const QString &text) const
{
    const QFontMetrics metrics(painter->font());
    // A height of 50 with a line spacing of 16 gives 3 lines. At least one line is drawn, even
    // when the blocks above have used up the space.
    const int maxLines = qMax(1, rect.height() / metrics.lineSpacing());
    // Line breaks become spaces, so that the text wraps by the card's width alone.
    QTextLayout layout(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')), painter->font());
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(textOption);
    layout.beginLayout();
    QStringList lines;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides where this line ends, so it must be set before textLength() is read
        // and the next line is created.
        line.setLineWidth(rect.width());
        // The last line that fits takes the whole rest of the text, not just its own part, so that
        // elidedText() puts an ellipsis where something is cut off.
        if (lines.size() == maxLines - 1) {
            lines << metrics.elidedText(layout.text().mid(line.textStart()), Qt::ElideRight,
                                        rect.width());
            break;
        }
        lines << layout.text().mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    int y = rect.top();
    for (const QString &line : std::as_const(lines)) {
        painter->drawText(QRect(rect.left(), y, rect.width(), metrics.lineSpacing()),
                          Qt::AlignLeft | Qt::AlignVCenter, line);
        y += metrics.lineSpacing();
    }
}

} // namespace Ide::Internal
