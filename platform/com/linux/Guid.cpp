/*
 * Renders a GUID as text, either into a caller's wide-character buffer or as a bus name.
 */
#include "platform/com/Guid.h"

int StringFromGUID2(REFGUID guid, LPOLESTR buf, int cchMax) {
    const std::string text = GuidToString(guid);
    const int need = int(text.size()) + 1;
    if (!buf || cchMax < need) return 0;
    for (std::size_t i = 0; i < text.size(); ++i) buf[i] = OLECHAR(text[i]);
    buf[text.size()] = 0;
    return need;
}

std::string ClassBusName(REFCLSID clsid) {
    std::string name = "org.trassant.Automation.C";
    for (char c : GuidToString(clsid))
        if (c != '{' && c != '}' && c != '-') name += c;
    return name;
}
