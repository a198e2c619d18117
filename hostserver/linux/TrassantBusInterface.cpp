/*
 * Builds the whole introspection document as one string. Method writes one method element: its
 * in-arguments come from InArgs, then the out-argument "hr" and, for a read, "Value". The entry
 * table's macros turn each entry into one or two Method calls, in table order, between the fixed
 * Peer and Introspectable interfaces and the Notify signal.
 */
#include "hostserver/linux/TrassantBusInterface.h"

#include "host/linux/TrassantTransport.h"
#include "host/Trassant_tlb.h"
#include "platform/com/linux/BusCall.h"

namespace Trassant_tlb {

namespace {

void Arg(std::string& xml, const std::string& name, const char* sig, const char* direction) {
    xml += "   <arg name=\"" + name + "\" type=\"" + sig + "\" direction=\"" + direction + "\"/>\n";
}

template <class... T> void InArgs(std::string& xml) {
    // n counts up as the comma fold runs left to right, so three types are named p1, p2 and p3 in
    // the order they are declared.
    int n = 0;
    ((Arg(xml, "p" + std::to_string(++n), combus::WireType<T>::sig, "in")), ...);
}

void Method(std::string& xml, const std::string& name, void (*in)(std::string&),
            const char* valueSig) {
    xml += "  <method name=\"" + name + "\">\n";
    if (in) in(xml);
    // Every method's first out-argument is the HRESULT as a 32-bit signed "i", and it comes before
    // any value.
    Arg(xml, "hr", "i", "out");
    if (valueSig) Arg(xml, "Value", valueSig, "out");
    xml += "  </method>\n";
}

} // namespace

std::string TrassantBusInterfaceXml() {
    std::string xml =
        "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n"
        "<node>\n"
        " <interface name=\"org.freedesktop.DBus.Peer\">\n"
        "  <method name=\"Ping\"/>\n"
        "  <method name=\"GetMachineId\">\n"
        "   <arg name=\"machine_uuid\" type=\"s\" direction=\"out\"/>\n"
        "  </method>\n"
        " </interface>\n"
        " <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
        "  <method name=\"Introspect\">\n"
        "   <arg name=\"xml_data\" type=\"s\" direction=\"out\"/>\n"
        "  </method>\n"
        " </interface>\n"
        " <interface name=\"" +
        std::string(kTrassantInterface) + "\">\n";
// A read-only property becomes get_ with no in-arguments and a Value of the property's wire type.
// A read-write one also gets set_, which takes that type as p1 and gives back only hr.
#define TRASSANT_PROP_RO(number, name, type)                                                       \
    Method(xml, "get_" #name, nullptr, combus::WireType<type>::sig);
#define TRASSANT_PROP_RW(number, name, type)                                                       \
    TRASSANT_PROP_RO(number, name, type)                                                           \
    Method(xml, "set_" #name, &InArgs<type>, nullptr);
#define TRASSANT_METHOD(number, name, arity, params)                                               \
    Method(xml, #name, &InArgs<TRASSANT_TYPES(params)>, nullptr);
#include "host/Trassant_tlb.def"
    xml += "  <signal name=\"" + std::string(kTrassantNotify) +
           "\">\n"
           "   <arg name=\"dispid\" type=\"i\"/>\n"
           "  </signal>\n"
           " </interface>\n"
           "</node>\n";
    return xml;
}

} // namespace Trassant_tlb
