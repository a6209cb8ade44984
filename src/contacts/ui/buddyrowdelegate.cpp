// SPDX-FileCopyrightText: 2026 KZemvik developers
// SPDX-License-Identifier: GPL-2.0-or-later
#include "buddyrowdelegate.h"

#include "buddytreemodel.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>
#include <QUrl>

namespace
{
// Same blue as the Highlight colour the main view sets on the list palette, so selected rows and
// the indentation beside them match.
const QColor s_selection(0xc8, 0xda, 0xea);
const QColor s_headerText(0x22, 0x66, 0x99);
constexpr int s_margin = 4;
// Height kept for the status and page pictures in a cell; rowHeight() uses the larger of this and
// the font's line height.
constexpr int s_pictureHeight = 18;

//! A cell document that takes its pictures from the delegate's shared cache instead of the disk.
class CellDocument : public QTextDocument
{
public:
    // Not owned: the pointer is the delegate's own picture hash, shared by every cached document.
    explicit CellDocument(QHash<QString, QPixmap> *pictures)
        : m_pPictures(pictures)
    {
    }

protected:
    // Qt calls this for each img source while laying out the HTML; resource types other than
    // images go to the default loader.
    QVariant loadResource(int type, const QUrl &name) override
    {
        if (type != QTextDocument::ImageResource) {
            return QTextDocument::loadResource(type, name);
        }
        // A file URL is keyed by its local path and any other name by its full text, so the hash
        // holds one entry per key.
        const QString file = name.isLocalFile() ? name.toLocalFile() : name.toString();
        auto it = m_pPictures->find(file);
        if (it == m_pPictures->end()) {
            // A miss loads the file once and stores the result even when the pixmap is null, so a
            // missing picture is not read again on every layout.
            it = m_pPictures->insert(file, QPixmap(file));
        }
        return *it;
    }

private:
    QHash<QString, QPixmap> *m_pPictures;
};
}

// The cache holds up to 600 cost units, and document() inserts with the default cost of 1, so at
// most 600 cell documents stay alive before the least recently used are deleted.
BuddyRowDelegate::BuddyRowDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , m_documents(600)
{
}

BuddyRowDelegate::~BuddyRowDelegate() = default;

void BuddyRowDelegate::setHeaderBackground(const QPixmap &strip)
{
    m_headerStrip = strip;
}

int BuddyRowDelegate::rowHeight(const QFont &font) const
{
    // Example: a font 15 pixels high gives max(15, 18) + 6 = 24 pixels per row.
    return qMax(QFontMetrics(font).height(), s_pictureHeight) + 6;
}

QTextDocument *BuddyRowDelegate::document(const QString &html, const QFont &font) const
{
    // The key pairs the font with the markup, so the same HTML under another font gets its own
    // layout; the newline keeps the two parts from running together.
    const QString key = font.key() + QLatin1Char('\n') + html;
    if (QTextDocument *doc = m_documents.object(key)) {
        return doc;
    }
    auto *doc = new CellDocument(&m_pictures);
    // Cells are laid out at normal weight even when the list font is bold; header titles are drawn
    // bold by paint() itself.
    QFont normal = font;
    normal.setWeight(QFont::Normal);
    doc->setDefaultFont(normal);
    doc->setDocumentMargin(0);
    doc->setDefaultStyleSheet(QStringLiteral("img { vertical-align: middle; }"));
    // nobr keeps a cell on one line; what runs past the row is clipped in paint() instead of
    // wrapping.
    doc->setHtml(QStringLiteral("<qt><nobr>") + html + QStringLiteral("</nobr></qt>"));
    // The cache owns the document and may delete older ones on insert, so a pointer returned
    // earlier is only good until the next call.
    m_documents.insert(key, doc);
    return doc;
}

void BuddyRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The painter state is restored on both the header path and the buddy path before returning.
    painter->save();
    const QRect rect = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    if (BuddyTreeModel::isHeader(index)) {
        if (!m_headerStrip.isNull()) {
            painter->drawPixmap(rect, m_headerStrip);
        }
        if (selected) {
            // The selection colour is opaque and is drawn after the strip, so it covers the strip
            // on a selected header.
            painter->fillRect(rect, s_selection);
        }
        const QPixmap folder = index.data(Qt::DecorationRole).value<QPixmap>();
        int x = rect.left() + s_margin;
        if (!folder.isNull()) {
            // The folder is centred vertically: a 24-pixel row and a 16-pixel picture put it 4
            // pixels below the top.
            painter->drawPixmap(x, rect.top() + (rect.height() - folder.height()) / 2, folder);
            x += folder.width() + s_margin;
        }
        QFont bold = option.font;
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(s_headerText);
        const QRect textRect(x, rect.top(), rect.right() - x, rect.height());
        // The title is elided to the width left after the folder, so a long group name ends in an
        // ellipsis instead of being cut mid-glyph.
        const QString text = QFontMetrics(bold).elidedText(index.data().toString(), Qt::ElideRight, textRect.width());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
        painter->restore();
        return;
    }
    if (selected) {
        painter->fillRect(rect, s_selection);
    }
    // Buddy rows are drawn from the model's prepared HTML; the layout comes from the cache or is
    // built once and added to it.
    QTextDocument *doc = document(index.data(BuddyTreeModel::HtmlRole).toString(), option.font);
    const QSizeF size = doc->size();
    // The origin moves to the left margin and centres the document: a 24-pixel row with an
    // 18-pixel document starts 3 pixels down.
    painter->translate(rect.left() + s_margin, rect.top() + (rect.height() - size.height()) / 2);
    const QRectF clip(0, 0, rect.width() - s_margin, size.height());
    painter->setClipRect(clip);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = option.palette;
    // Text is painted black whatever the view palette says; the main view sets the list's Text
    // colour to the header blue.
    context.palette.setColor(QPalette::Text, Qt::black);
    context.clip = clip;
    doc->documentLayout()->draw(painter, context);
    painter->restore();
}

QSize BuddyRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Width only matters for the horizontal scroll range; an estimate from the plain text keeps
    // big lists from laying out every document.
    const QFontMetrics metrics(option.font);
    // Example: 100 pixels of plain text give 100 + 2 × 18 + 3 × 4 = 148 pixels.
    const int width = metrics.horizontalAdvance(index.data().toString()) + 2 * s_pictureHeight + 3 * s_margin;
    return QSize(width, rowHeight(option.font));
}
