#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QtQml/qqml.h>

class QTextDocument;

namespace tamrik {

// Spaces the lines of a selectable text (a TextEdit's document), which Qt Quick cannot do
// by itself: every block gets the proportional line height, again whenever the text is
// replaced. QML: LineHeight { document: edit.textDocument; factor: 1.35 } (Tamrik.Pages).
class LineHeight : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument* document READ document WRITE setDocument NOTIFY changed)
    Q_PROPERTY(qreal factor READ factor WRITE setFactor NOTIFY changed)

public:
    using QObject::QObject;

    QQuickTextDocument* document() const { return quickDoc; }
    void setDocument(QQuickTextDocument* doc);
    qreal factor() const { return lineFactor; }
    void setFactor(qreal factor);

    // The line height of the document's first block, in per cent (100 when unset).
    static qreal heightOf(QTextDocument* doc);

signals:
    void changed();

private:
    void apply();

    QPointer<QQuickTextDocument> quickDoc;
    QPointer<QTextDocument> doc;
    qreal lineFactor = 1.0;
    bool applying = false;
};

} // namespace tamrik
