#include "screens/qrcode.h"

#include <QDebug>
#include <QPainter>

#include <qrcodegen.hpp>

#include <algorithm>
#include <cmath>

QrMatrix encodeQr(std::string_view text)
{
    QrMatrix matrix;
    if (text.empty())
        return matrix;
    try {
        const std::vector<std::uint8_t> bytes(text.begin(), text.end());
        // One fixed mask: searching for the best of the eight encodes the code eight times (about
        // 4 ms for a long address, on the UI thread as the payment page appears), and readers
        // decode every mask alike.
        const qrcodegen::QrCode code = qrcodegen::QrCode::encodeSegments(
            {qrcodegen::QrSegment::makeBytes(bytes)}, qrcodegen::QrCode::Ecc::LOW, qrcodegen::QrCode::MIN_VERSION,
            qrcodegen::QrCode::MAX_VERSION, 0, false);
        matrix.size = code.getSize();
        matrix.dark.resize(std::size_t(matrix.size) * std::size_t(matrix.size));
        for (int y = 0; y < matrix.size; ++y)
            for (int x = 0; x < matrix.size; ++x)
                matrix.dark[std::size_t(y) * std::size_t(matrix.size) + std::size_t(x)] = code.getModule(x, y) ? 1 : 0;
    } catch (const qrcodegen::data_too_long &) {
        qDebug().noquote() << "qr code: the text of" << text.size() << "bytes does not fit in a QR code";
        return {};
    }
    return matrix;
}

void paintQr(QPainter &painter, const QrMatrix &matrix, const QRect &target)
{
    painter.fillRect(target, Qt::white);
    if (matrix.isEmpty() || target.isEmpty())
        return;
    const int side = std::min(target.width(), target.height());
    const int left = target.left() + (target.width() - side) / 2;
    const int top = target.top() + (target.height() - side) / 2;
    // Edge i of the grid at the whole pixel nearest to its exact place: modules differ by at
    // most one pixel in width, and none is smeared over two pixels.
    const auto edge = [&](int i) { return int(std::lround(double(i) * side / matrix.size)); };
    for (int y = 0; y < matrix.size; ++y) {
        const int y0 = top + edge(y);
        const int h = top + edge(y + 1) - y0;
        for (int x = 0; x < matrix.size;) {
            if (!matrix.at(x, y)) {
                ++x;
                continue;
            }
            // One rectangle per run of dark modules in the row.
            int end = x + 1;
            while (end < matrix.size && matrix.at(end, y))
                ++end;
            const int x0 = left + edge(x);
            painter.fillRect(QRect(x0, y0, left + edge(end) - x0, h), Qt::black);
            x = end;
        }
    }
}

QrCodeItem::QrCodeItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setFillColor(Qt::white);
    setAntialiasing(false);
}

void QrCodeItem::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_matrix = encodeQr(text.toStdString());
    emit textChanged();
    update();
}

void QrCodeItem::setQuietMargin(qreal margin)
{
    if (margin == m_quietMargin)
        return;
    m_quietMargin = margin;
    emit quietMarginChanged();
    update();
}

void QrCodeItem::paint(QPainter *painter)
{
    // Device pixels per unit of the item: the painter's own scale times that of the surface
    // (a surface with a device pixel ratio scales behind the painter's back). The modules are
    // then laid on device pixels.
    const qreal perUnit = painter->worldTransform().m11() * painter->device()->devicePixelRatioF();
    if (!(perUnit > 0))
        return;
    painter->save();
    painter->scale(1 / perUnit, 1 / perUnit);
    const QRectF logical = QRectF(0, 0, width(), height()).adjusted(m_quietMargin, m_quietMargin, -m_quietMargin,
                                                                     -m_quietMargin);
    const QRect device(int(std::lround(logical.left() * perUnit)), int(std::lround(logical.top() * perUnit)),
                       int(std::lround(logical.width() * perUnit)), int(std::lround(logical.height() * perUnit)));
    paintQr(*painter, m_matrix, device);
    painter->restore();
}
