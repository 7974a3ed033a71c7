/*
 * Keeps a proportional line height on a text document by formatting all its blocks whenever the
 * document, the factor or the contents change. The document is watched through contentsChanged,
 * which the formatting itself can raise, so a flag stops the recursion.
 */
#include "line_height.h"

#include <QQmlEngine>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace tamrik {

void LineHeight::setDocument(QQuickTextDocument* next) {
    if (quickDoc == next)
        return;
    // Without this, edits to the previous document would go on calling apply.
    if (doc)
        doc->disconnect(this);
    quickDoc = next;
    doc = next ? next->textDocument() : nullptr;
    if (doc)
        connect(doc, &QTextDocument::contentsChanged, this, &LineHeight::apply);
    apply();
    emit changed();
}

void LineHeight::setFactor(qreal factor) {
    if (qFuzzyCompare(lineFactor, factor))
        return;
    lineFactor = factor;
    apply();
    emit changed();
}

void LineHeight::apply() {
    // Setting the format changes the contents again: once is enough.
    if (!doc || applying)
        return;
    applying = true;
    QTextCursor cursor(doc);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    // Qt takes this height in per cent: a factor of 1.35 becomes 135.
    format.setLineHeight(lineFactor * 100, QTextBlockFormat::ProportionalHeight);
    // Merging sets the line height alone and keeps the blocks' other formatting, such as
    // alignment.
    cursor.mergeBlockFormat(format);
    applying = false;
}

qreal LineHeight::heightOf(QTextDocument* doc) {
    const QTextBlockFormat format = doc->firstBlock().blockFormat();
    return format.lineHeightType() == QTextBlockFormat::ProportionalHeight ? format.lineHeight()
                                                                           : 100;
}

} // namespace tamrik
