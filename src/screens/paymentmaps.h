#pragma once
// The payment screen's view model turned into the map QML binds to.

#include "viewmodel/paymentscreen.h"

#include <QVariantMap>

// {form, statusClass, badge: {source, margin, diameter}, chip, chipFill, heading, explanation,
// explanationMaxWidth, cardWidth, details, rows: [{label, value}], total: {label, value},
// pendingMessage (null when none), notice (null when none), noticeFill, noticeBorder, noticeDot,
// balance: {kind, label, text, fill, border}, qr: {title, subtitle, amountCaption, amount,
// spread ({label, value} or null), payload, cardWidth}}. Texts are text maps (qmlvalues::text).
QVariantMap paymentMap(const viewmodel::PaymentScreenView &view);
