// The minimal dialog is declared in brightness_test_dlg.h; its meta-object
// is compiled here.
#include "app/ui/support/brightness_test_dlg.h"

#include "moc_brightness_test_dlg.cpp"
