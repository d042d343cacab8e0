#pragma once

#include <QQuickPaintedItem>
#include <QRect>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <string_view>
#include <vector>

class QPainter;

// The modules of one QR code: `size` × `size`, row by row, true for dark.
struct QrMatrix
{
    int size = 0;
    std::vector<std::uint8_t> dark;

    bool isEmpty() const { return size == 0; }
    bool at(int x, int y) const { return dark[std::size_t(y) * std::size_t(size) + std::size_t(x)] != 0; }
};

// `text` as a QR code with error-correction level L, in the smallest version that holds it;
// empty when the text does not fit in any version.
QrMatrix encodeQr(std::string_view text);

// Paints the modules black on white inside `target` (device pixels), each module edge on a
// whole pixel so the code stays crisp at any size; the code is centred in the largest square
// of `target`.
void paintQr(QPainter &painter, const QrMatrix &matrix, const QRect &target);

// A QR code drawn by the display: black modules on white with a quiet margin inside the item.
class QrCodeItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(QrCode)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(qreal quietMargin READ quietMargin WRITE setQuietMargin NOTIFY quietMarginChanged)
    // Whether the text fitted in a code; false for an empty text too.
    Q_PROPERTY(bool encoded READ encoded NOTIFY textChanged)
public:
    explicit QrCodeItem(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    qreal quietMargin() const { return m_quietMargin; }
    void setQuietMargin(qreal margin);
    bool encoded() const { return !m_matrix.isEmpty(); }

    void paint(QPainter *painter) override;

signals:
    void textChanged();
    void quietMarginChanged();

private:
    QString m_text;
    qreal m_quietMargin = 0;
    QrMatrix m_matrix;
};
