// The payment screens as drawn by the software renderer: the pictures that only a look at the
// pixels proves (the badge's colour, the change box's green, the crypto picture fading in over
// white or staying away) and the views each form shows.
#include "screens/screenmodel.h"
#include "support/localhttpserver.h"
#include "support/screenfixture.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QBuffer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// A statically linked QML module can be used only once its plugin is imported into the executable;
// without this line its QML types may not be found at run time. The macro names symbols of the
// plugin, so it stays at global scope, outside the unnamed namespace.
Q_IMPORT_QML_PLUGIN(CustomerDisplayPlugin)

namespace {

// One line of two at 4.50, so the payment forms have a cart amount of 9.00 to draw.
constexpr const char *kCart =
    R"({"orders":[{"id":"a","count":2,"voidItem":0,"rateOfDiscount":0,"tempRate":4.5,"menu":{"name":"Flat White","sale_price":4.5,"cost":1},"modifiers":[]}]})";

// PNG keeps colours exactly, so pixels drawn from this picture can be compared for equality once
// it is fully opaque.
QByteArray orangePng()
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor(0xFF, 0x80, 0x00));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class PaymentScreenQmlTest : public MainWindowTest
{
protected:
    // The order matters: the base fixture comes first, the dialog on top is closed before the
    // window opens so that it cannot cover the pages, and the cart is there before a test starts a
    // payment.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        connect();
        dialogs.closeTopmost();
        showWindow(QSize(1280, 800));
        event(kCart);
    }

    // Flushing applies the model's pending recompute at once instead of at the next turn of the
    // event loop, so waitForPages works on the new state. The last wait keeps the event loop
    // running for settleMs, which lets animations and network answers proceed.
    void event(const char *text, int settleMs = 50)
    {
        apply(text);
        ui->model().flush();
        waitForPages();
        QTest::qWait(settleMs);
    }
    void event(const QString &text, int settleMs = 50) { event(text.toUtf8().constData(), settleMs); }

    // The colour drawn at `offset` from the top-left corner of the named item.
    QRgb pixelIn(const QString &name, QPointF offset)
    {
        QQuickItem *item = shown(name);
        if (!item) {
            ADD_FAILURE() << name.toStdString() << " is not shown";
            return 0;
        }
        // Drawing lays the scene out first; only then are the item's positions current.
        const QImage picture = window->grabWindow();
        // Scene coordinates serve directly as picture coordinates, which holds at a device pixel
        // ratio of 1. The 0 returned above for an item not shown equals no opaque colour.
        const QPointF at = item->mapToScene(offset);
        return picture.pixel(int(at.x()), int(at.y()));
    }

    // How many pixels of the named item are exactly `color`.
    int countIn(const QString &name, QRgb color)
    {
        const QImage picture = window->grabWindow();
        // The -1 for an item that is not shown fails the callers' lower bounds without a further
        // check. Only exact matches count, which leaves out the blended edges of text and symbols,
        // so callers ask for a minimum and not for a number.
        QQuickItem *item = shown(name);
        if (!item)
            return -1;
        const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        int count = 0;
        for (int y = int(area.top()); y < int(area.bottom()); ++y)
            for (int x = int(area.left()); x < int(area.right()); ++x)
                count += (picture.pixel(x, y) | 0xFF000000u) == color;
        return count;
    }
};

TEST_F(PaymentScreenQmlTest, badgeAndChangeBoxColours)
{
    const struct
    {
        const char *event;
        QRgb badge;
        bool changeBox;
        bool notice;
    } cases[] = {
        {R"({"status":"Payment Successful","message":"Change $5.00","type":"Card"})", qRgb(0x1E, 0x9D, 0x57), true, false},
        {R"({"status":"payment declined","message":"","type":"Card"})", qRgb(0xD3, 0x38, 0x2B), false, true},
        {R"({"status":"Payment Processing","message":"Insert card","type":"Card"})", qRgb(0x7A, 0x73, 0x6C), false, false},
        {R"({"alert":"Card removed"})", qRgb(0x7A, 0x73, 0x6C), false, false},
    };
    // One window goes through all the cases, so each also proves that the notice or change box of
    // the case before it is gone.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.event);
        event(c.event);
        ASSERT_NE(shown(QStringLiteral("paymentStatusPage")), nullptr);
        // Left of the symbol, well inside the circle of 96.
        EXPECT_EQ(pixelIn(QStringLiteral("paymentStatusBadge"), QPointF(14, 48)) | 0xFF000000u, c.badge);
        // The symbol is white.
        EXPECT_GT(countIn(QStringLiteral("paymentStatusBadge"), qRgb(255, 255, 255)), 40);
        EXPECT_EQ(shown(QStringLiteral("paymentNotice")) != nullptr, c.notice);
        EXPECT_EQ(shown(QStringLiteral("changeDue")) != nullptr, c.changeBox);
        if (c.changeBox) {
            EXPECT_EQ(pixelIn(QStringLiteral("paymentBalanceBox"), QPointF(6, 6)) | 0xFF000000u, qRgb(0xEE, 0xF7, 0xF1));
            EXPECT_GT(countIn(QStringLiteral("changeDue"), qRgb(0x1E, 0x7A, 0x46)), 20) << "the amount in change green";
        }
    }
}

TEST_F(PaymentScreenQmlTest, cryptoPictureFadesInOrLeavesTheSquareWhite)
{
    LocalHttpServer server;
    ASSERT_TRUE(server.listening());
    server.route("/qr.png", {200, "image/png", orangePng()});
    server.route("/page.html", {200, "text/html", "<html>pay</html>"});
    server.route("/big.png", {200, "image/png", QByteArray(20 * 1024 * 1024, 'x')});
    const QRgb orange = qRgb(0xFF, 0x80, 0x00);
    const QRgb white = qRgb(0xFF, 0xFF, 0xFF);

    // No settling time here: the first look must come before the picture is drawn.
    event(QStringLiteral(R"({"PAY_IT_NOW_QR":"%1"})").arg(server.url(QStringLiteral("/qr.png"))), 0);
    ASSERT_NE(shown(QStringLiteral("qrPaymentCard")), nullptr);
    EXPECT_EQ(pixelIn(QStringLiteral("qrSquare"), QPointF(105, 105)), white) << "white until it arrives";
    // Each try grabs the window anew, and the event loop runs between tries. Only the exact orange
    // ends the wait, so the fade must have finished.
    QTRY_COMPARE_WITH_TIMEOUT(pixelIn(QStringLiteral("qrSquare"), QPointF(105, 105)), orange, 10000);
    EXPECT_EQ(shown(QStringLiteral("hostedQrCode")), nullptr);

    // The first of these follows the orange picture, so white also proves that an earlier picture
    // does not linger.
    for (const char *path : {"/missing.png", "/page.html", "/big.png"}) {
        SCOPED_TRACE(path);
        // A full second, because an earlier look could find white merely because the answer had
        // not come yet.
        event(QStringLiteral(R"({"PAY_IT_NOW_QR":"%1"})").arg(server.url(QString::fromLatin1(path))), 1000);
        EXPECT_EQ(pixelIn(QStringLiteral("qrSquare"), QPointF(105, 105)), white);
        // The rest of the card stands: its title and amount are drawn.
        EXPECT_GT(countIn(QStringLiteral("qrTitle"), qRgb(0x1C, 0x1A, 0x17)), 20);
        EXPECT_GT(countIn(QStringLiteral("qrAmount"), qRgb(0x1C, 0x1A, 0x17)), 20);
    }
}

TEST_F(PaymentScreenQmlTest, hostedFormDrawsItsCodeWithItsAccessibleName)
{
    event(R"({"HOSTED_PAYMENT_QR":{"url":"https://pay.example/p/1","gateway":"Acme","currency":"nzd"}})");
    QQuickItem *code = shown(QStringLiteral("hostedQrCode"));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->property("text").toString(), QStringLiteral("https://pay.example/p/1"));
    EXPECT_TRUE(code->property("encoded").toBool());
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(code);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("qr code"));
    // 210, the side of the square, less its inner margin of 8 on both sides: 194.
    EXPECT_EQ(code->width(), 210 - 2 * 8);
    EXPECT_GT(countIn(QStringLiteral("hostedQrCode"), qRgb(0, 0, 0)), 1000);
    // The quiet margin is white.
    EXPECT_EQ(pixelIn(QStringLiteral("hostedQrCode"), QPointF(5, 5)), qRgb(255, 255, 255));
    EXPECT_EQ(shown(QStringLiteral("cryptoPicture")), nullptr);
}

} // namespace
