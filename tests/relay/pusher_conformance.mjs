// Runs the built relay and talks to it with the official channel client library (pusher-js):
// refusal of an unknown key, connection, subscription, and staying connected across several
// relay pings that the library must answer. Exit 77 (skipped) when pusher-js is not installed.
//
//   node pusher_conformance.mjs <relay executable> <project root holding node_modules>

import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';

const [relayPath, projectRoot] = process.argv.slice(2);
if (!relayPath || !projectRoot) {
  console.error('usage: node pusher_conformance.mjs <relay executable> <project root>');
  process.exit(2);
}

let Pusher;
try {
  Pusher = createRequire(path.join(projectRoot, 'package.json'))('pusher-js');
} catch (error) {
  console.log(`skipped: pusher-js is not installed in ${projectRoot}/node_modules (npm install): ${error.message}`);
  process.exit(77);
}

const KEY = 'conformancekey000001';
const PING_SECONDS = 1;
let passed = 0;
let log = ''; // the relay's standard output and error

function check(condition, what) {
  if (!condition) throw new Error(`failed: ${what}`);
  passed += 1;
  console.log(`ok ${passed} - ${what}`);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitFor(predicate, ms, what) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (predicate()) return;
    await sleep(20);
  }
  throw new Error(`timed out waiting for ${what}`);
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function getJson(port, target) {
  return new Promise((resolve, reject) => {
    http
      .get({ host: '127.0.0.1', port, path: target }, (response) => {
        let body = '';
        response.setEncoding('utf8');
        response.on('data', (chunk) => (body += chunk));
        response.on('end', () => resolve({ status: response.statusCode, body: JSON.parse(body) }));
      })
      .on('error', reject);
  });
}

function client(key, wsPort) {
  return new Pusher(key, {
    wsHost: '127.0.0.1',
    wsPort,
    forceTLS: false,
    enabledTransports: ['ws'],
    cluster: 'mt1',
    disableStats: true,
  });
}

const count = (text, needle) => text.split('\n').filter((line) => line.includes(needle)).length;

async function main() {
  const wsPort = await freePort();
  const httpPort = await freePort();
  const relay = spawn(
    relayPath,
    ['--port', `${wsPort}`, '--http-port', `${httpPort}`, '--key', KEY, '--ping-interval', `${PING_SECONDS}`, '--verbose'],
    { stdio: ['ignore', 'pipe', 'pipe'] },
  );
  relay.stdout.setEncoding('utf8').on('data', (text) => (log += text));
  relay.stderr.setEncoding('utf8').on('data', (text) => (log += text));
  let exit = null;
  relay.on('exit', (code, signal) => (exit = { code, signal }));

  const clients = [];
  try {
    await waitFor(() => log.includes('relay: clients at') || exit, 10000, 'the relay to start');
    check(!exit, 'the relay starts');

    // An unknown key: the library is told why and does not try again.
    const stranger = client('unknownkey0000000001', wsPort);
    clients.push(stranger);
    const strangerErrors = [];
    stranger.connection.bind('error', (error) => strangerErrors.push(error));
    await waitFor(() => strangerErrors.length > 0, 10000, 'the refusal of an unknown key');
    check(strangerErrors.some((e) => e?.error?.data?.code === 4001), 'an unknown key is refused with code 4001');
    await sleep(1500);
    check(stranger.connection.state !== 'connected', 'the refused client is not connected');
    check(count(log, 'refused') === 1, 'the refused client does not retry');

    // The real key: connect, subscribe, and stay connected across several pings.
    const pusher = client(KEY, wsPort);
    clients.push(pusher);
    const states = [];
    pusher.connection.bind('state_change', (change) => states.push(change.current));
    await waitFor(() => pusher.connection.state === 'connected', 10000, 'the connection');
    const socketId = pusher.connection.socket_id;
    check(/^\d+\.\d+$/.test(socketId), `the socket id ${socketId} is digits.digits`);

    const channel = pusher.subscribe('123');
    let subscribed = false;
    channel.bind('pusher:subscription_succeeded', () => (subscribed = true));
    await waitFor(() => subscribed, 10000, 'pusher:subscription_succeeded');
    check(subscribed, 'subscribing to a public channel succeeds');

    const statesBefore = states.length;
    await sleep(4500 * PING_SECONDS);
    check(count(log, `pong from ${socketId}`) >= 3, 'the library answered at least three relay pings');
    check(pusher.connection.state === 'connected' && states.length === statesBefore,
      'the connection stayed up without a state change');
    const listed = await getJson(httpPort, '/channels');
    check(listed.status === 200 && JSON.stringify(listed.body) === '{"channels":{"123":{"subscription_count":1}}}',
      `the relay still counts the subscriber: ${JSON.stringify(listed.body)}`);

    pusher.unsubscribe('123');
    await waitFor(() => log.includes(`unsubscribed ${socketId} from 123`), 5000, 'the unsubscription');
    const emptied = await getJson(httpPort, '/channels');
    check(JSON.stringify(emptied.body) === '{"channels":{}}', 'unsubscribing removes the subscriber');

    pusher.disconnect();
    await waitFor(() => log.includes(`disconnected ${socketId}`), 5000, 'the disconnection');
    check(true, 'the relay sees the library disconnect');

    relay.kill('SIGTERM');
    await waitFor(() => exit, 5000, 'the relay to stop');
    check(exit.code === 0 && log.includes('relay: stopped'), 'SIGTERM stops the relay cleanly');
  } finally {
    for (const c of clients) c.disconnect();
    if (!exit) relay.kill('SIGKILL');
  }
  console.log(`${passed} passed, 0 failed`);
}

main().catch((error) => {
  console.error(error.message);
  console.error(`relay log:\n${log}`);
  console.log(`${passed} passed, 1 failed`);
  process.exit(1);
});
