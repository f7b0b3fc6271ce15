// The input mapping is not built yet: events reach no control function.
#include "imap/src/imap.h"

void imapSetKeyInput(int on) {}
void imapSetMouseInput(int on) {}
void imapProcessEvents(const INPUT_EVENT* events, int count) {}
