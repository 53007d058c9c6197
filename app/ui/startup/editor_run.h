// The editor's run between start-up and the end: the splash screen, the main
// window, the hand-over of the command line and the event loop.
#pragma once

class Application;

// Returns the event loop's exit code. The main window is gone on return.
int run_editor(Application& application);
