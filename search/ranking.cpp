// Placeholder until the ranked search lands: the commands exist and do nothing.
#include "store/appliwindow.h"

void TAppliWindow::Serchu(TMessage&) {}
void TAppliWindow::Serchu1() {}
void TAppliWindow::VidebliguTrovitanDemandon() {}
void TAppliWindow::Sekvanta(TMessage&) {}
void TAppliWindow::Antaua(TMessage&) {}
