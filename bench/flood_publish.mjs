// The flood's publisher: POSTs a fast, alternating stream of events to one channel of the
// reference relay for a bounded time, then the closing events one at a time, and prints its
// figures as JSON on its last line. Run by bench/flood.sh.
//
//   node bench/flood_publish.mjs PORT CHANNEL SECONDS RATE CONNECTIONS LINES [BATCH]
//
// With BATCH above 1, a request carries up to that many events that are due, one a line
// (application/x-ndjson), which the relay publishes one by one, in order.
import http from 'node:http';

const [port, channel, seconds, rate, connections, lines, batch = '1'] = process.argv.slice(2);
const batchSize = Math.max(1, Number(batch));
const path = `/channels/${channel}/events`;
const durationMs = Number(seconds) * 1000;
const perSecond = Number(rate);
const cartLines = Number(lines);

// Store ids count up with every cart: the display logs "writing terminal id N" each time its
// store changes, which makes every applied cart visible, in the order it was applied.
const firstStore = 100000;
const finalStore = 999999;

function cartText(store) {
  const rows = [];
  for (let i = 1; i <= cartLines; i++) {
    const price = 300 + ((i * 37) % 900);
    rows.push(`{"id":"flood-${i}","count":${1 + (i % 3)},"voidItem":0,"kitchenNote":${i % 4 ? 'null' : '"no onions"'},` +
      `"notePrice":0.5,"rateOfDiscount":${i % 5 ? 0 : 10},"tempRate":${price / 100},` +
      `"menu":{"id":${100 + i},"user_id":${store},"name":"Item ${i}","sale_price":${price / 100},"cost":1.1},` +
      '"size":[{"id":2,"size_name":"Regular","price":0}],"paidcount":0,"discountReason":null,"tag":null,' +
      '"modifiers":[{"id":7,"quantity":2,"name":"Oat milk","price":0.8,"free_count":0}],' +
      `"combo_name":null,"combo_batch_id":null,"combo_combined_price":"","store_id":${store},` +
      `"promoId":${i % 6 === 1 ? '"PR-7"' : 'null'},"promo_name":${i % 6 === 1 ? '"Meal Deal"' : 'null'}}`);
  }
  return `{"orders":[${rows.join(',')}],"discount":"1.00","surcharge":"0.50","gratuity":"0.00"}`;
}

// Carts differ only in their store id: built once around a marker, then joined with the id, so
// that the publisher spends its time sending rather than writing carts.
const cartParts = cartText('STORE_ID').split('STORE_ID');
function cart(store) {
  return cartParts.join(String(store));
}

function font(k) {
  return `{"font":{"itemName":${14 + (k % 10)},"totalValueBold":${24 + (k % 8)}}}`;
}

// Event i of the stream; a round of eight alternates carts, payment statuses, weights and fonts.
let carts = 0;
let fonts = 0;
function event(i) {
  switch (i % 8) {
  case 0:
  case 4: return cart(firstStore + carts++);
  case 1: return '{"status":"Payment Processing","message":"Tap, insert or swipe your card","type":"Card"}';
  case 2: return `{"Weight":${(0.1 + (i % 50) / 100).toFixed(3)},"price":1.92}`;
  case 5: return '{"Weight":0}';
  case 6: return '{"status":"Payment Declined","message":"Declined by the card issuer","type":"Card"}';
  default: return font(fonts++);
  }
}

function post(body, lines = false) {
  return new Promise((resolve) => {
    const request = http.request({
      host: '127.0.0.1', port: Number(port), path, method: 'POST', agent: false,
      headers: { 'Content-Type': lines ? 'application/x-ndjson' : 'application/json', 'Content-Length': Buffer.byteLength(body) },
    }, (response) => {
      let text = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => { text += chunk; });
      response.on('end', () => {
        let subscribers = -1;
        try { subscribers = JSON.parse(text).subscribers ?? -1; } catch { /* counted as refused below */ }
        resolve({ ok: response.statusCode === 200, subscribers });
      });
    });
    request.on('error', () => resolve({ ok: false, subscribers: -1 }));
    request.end(body);
  });
}

const figures = { sent: 0, delivered: 0, undelivered: 0, failed: 0, bytes: 0, carts: 0, fonts: 0, seconds: 0 };
let next = 0;
const start = performance.now();

// Each worker keeps one request in flight and holds to the schedule: event i goes at i / rate.
// A request takes every event due by then, up to the batch size.
async function worker() {
  for (;;) {
    const now = performance.now() - start;
    if (now >= durationMs)
      return;
    const due = (next * 1000) / perSecond;
    if (due > now) {
      await new Promise((resolve) => setTimeout(resolve, Math.min(due - now, 5)));
      continue;
    }
    const dueCount = Math.floor((now * perSecond) / 1000) - next + 1;
    const events = [];
    for (let k = Math.min(batchSize, Math.max(1, dueCount)); k > 0; k--)
      events.push(event(next++));
    const body = events.join('\n');
    const result = await post(body, batchSize > 1);
    figures.sent += events.length;
    figures.bytes += body.length;
    if (!result.ok)
      figures.failed += events.length;
    else if (result.subscribers > 0)
      figures.delivered += events.length;
    else
      figures.undelivered += events.length;
  }
}

await Promise.all(Array.from({ length: Number(connections) }, worker));
figures.seconds = (performance.now() - start) / 1000;
figures.carts = carts;
figures.fonts = fonts;

// The closing state, one event at a time after every other answer came: what the display must
// end up showing and storing. A display the relay dropped may still be reconnecting, so each
// goes again until it reaches a subscriber (for at most 30 s).
const finalFont = { itemName: 27, totalValueBold: 33 };
const closing = [cart(finalStore), `{"font":${JSON.stringify(finalFont)}}`];
figures.closingDelivered = 0;
figures.closingRetries = 0;
for (const body of closing) {
  const until = performance.now() + 30000;
  for (;;) {
    const result = await post(body);
    if (result.ok && result.subscribers > 0) {
      figures.closingDelivered++;
      break;
    }
    if (performance.now() > until)
      break;
    figures.closingRetries++;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
figures.finalStore = String(finalStore);
figures.finalFont = finalFont;
console.log(JSON.stringify(figures));
