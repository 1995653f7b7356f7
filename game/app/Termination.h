#pragma once
// A termination request from outside the program (SIGTERM, SIGINT, SIGHUP)
// becomes a close request of the application, so that the program ends
// through its normal shutdown and keeps its settings.

void InstallTerminationHandlers();
bool TerminationRequested();
