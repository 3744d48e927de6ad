// The library's face to the server: the three entry points and the registration.
#include "Zelvor.h"

InterfaceTable* interfaceTable;

extern "C" {

SC_API_EXPORT int api_version(void) { return sc_api_version; }

SC_API_EXPORT int server_type(void) {
#ifdef SUPERNOVA
    return sc_server_supernova;
#else
    return sc_server_scsynth;
#endif
}

SC_API_EXPORT void load(InterfaceTable* inTable) {
    interfaceTable = inTable;
    // Nothing to report if the server refuses the name: it keeps running without us.
    (*inTable->fDefineUnit)("Zelvor", sizeof(Zelvor), (UnitCtorFunc)&Zelvor_Ctor, nullptr, 0);
}
}
