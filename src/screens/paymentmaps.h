#pragma once
// The payment screen's view model read from the display state and turned into the map QML
// binds to.

#include "viewmodel/paymentscreen.h"

#include <QVariantMap>

class DisplayState;

// The screen's inputs as the main screen passes them: the payment and QR fields, and the totals
// read as numbers (0 where a text does not parse), recomputed first when they are out of date.
viewmodel::PaymentInputs paymentInputs(const DisplayState &state);

// {form, statusClass, badge: {source, margin, diameter}, chip, chipFill, heading, explanation,
// explanationMaxWidth, cardWidth, details, rows: [{label, value}], total: {label, value},
// pendingMessage (null when none), notice (null when none), noticeFill, noticeBorder, noticeDot,
// balance: {kind, label, text, fill, border}, qr: {title, subtitle, amountCaption, amount,
// spread ({label, value} or null), payload, cardWidth}}. Texts are text maps (qmlvalues::text).
QVariantMap paymentMap(const viewmodel::PaymentScreenView &view);
