// Placeholder until the list file lands: the commands exist and do nothing.
#include "store/appliwindow.h"

void TAppliWindow::KreuListon(TMessage&) {}
void TAppliWindow::LeguListon(TMessage&) {}
void TAppliWindow::Analizu(char*) {}
