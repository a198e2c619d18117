// Internal to the transport: the bus signature of each table type, for
// building reply and argument signatures by token pasting.
#pragma once

#define TRASSANT_SIG_LONG "i"
#define TRASSANT_SIG_DOUBLE "d"
#define TRASSANT_SIG_BSTR "aq"
#define TRASSANT_SIG_VARIANT "v"
#define TRASSANT_SIG(type) TRASSANT_SIG_##type
