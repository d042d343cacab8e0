#pragma once
// Ends the application's event loop on SIGINT and SIGTERM, so a tool can shut down cleanly.

void quitOnTerminationSignals();
