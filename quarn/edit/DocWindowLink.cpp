#include "quarn/edit/DocWindowLink.h"

CDocWindowLink* CDocWindowLink::sDocWindowLink = nullptr;
