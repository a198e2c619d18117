// The host's automation object: ITrassantAutomation over the fleet store.
//
// The module's vehicle list and export run (indices from 1, reads that change
// no selection, computing on a host thread polled through ComputingBusy) are
// served here; entries the host does not serve answer E_NOTIMPL. Bad input gets
// a failure HRESULT: E_INVALIDARG for an index, device, group file name, date
// text, split flag or file extension that does not fit, E_POINTER for a null
// out-pointer, E_UNEXPECTED when nothing is selected for a read, E_PENDING for
// the results while a computation runs.
//
// A trip always has points (see Trips.h); with no trip selected - nothing
// computed, or a period without trips - ExportTrackToFile answers E_UNEXPECTED
// and writes nothing. A period is half-open: a position belongs to it when
// begin <= time < end.
//
// One object is one client's view of the host: its selection (group, vehicle,
// trip) and its computation with the results. Every client of the bus gets an
// object of its own (NewClient), all over one store, so two windows or a
// window and a script never export each other's vehicles. The object is
// reached from its client's calls and from its computing thread; one mutex
// guards the selection and the results.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/TrassantNotImpl.h"
#include "platform/com/ComObject.h"
#include "hostapp/FleetStore.h"
#include "hostapp/Trips.h"

namespace hostapp {

inline constexpr HRESULT E_PENDING_HR = MakeHResult(0x8000000A);   // the data is not ready yet
inline constexpr HRESULT OLE_E_BLANK_HR = MakeHResult(0x80040007); // no data recorded

struct HostSettings {
    int computeMs = 0; // stretch every computation to at least this long (tests)
    // "Now", for the vehicle's last position; the system clock when empty.
    std::function<UtcSeconds()> now;
};

using StoreOpener = std::function<std::unique_ptr<FleetStore>()>;

// What the server tells a client's object outside its calls, from another
// thread than the one serving them: the client has left the bus, or the host
// is stopping. One way only.
class ClientStop {
public:
    // A computation under way ends at its next check and publishes nothing;
    // a later StartComputing answers E_ABORT.
    void CancelComputing() { computing_ = true; }
    // A file being written is given up as well: its temporary is removed, the
    // target is left as it was and the export answers E_ABORT.
    void AbandonWrites() { computing_ = true, writes_ = true; }
    bool ComputingCancelled() const { return computing_.load(); }
    const std::atomic<bool>* WritesAbandoned() const { return &writes_; }

private:
    std::atomic<bool> computing_{false}, writes_{false};
};

// Answers IUnknown, IDispatch and ITrassantAutomation.
using TrassantHostObject = TComObject<Trassant_tlb::TrassantAutomationNotImpl, IID_IDispatch,
                                      Trassant_tlb::IID_ITrassantAutomation>;

class TTrassantHost final : public TrassantHostObject {
public:
    // A new object with one reference. The opener runs on a thread of its own
    // (making the demo fleet takes a few seconds); the entries that need the
    // store wait for it. An opener that throws leaves every such entry failing.
    static TTrassantHost* Create(StoreOpener opener, HostSettings settings = {});
    // A new object with one reference for another client: the same store and
    // settings, a selection and computation of its own.
    TTrassantHost* NewClient();

    // Called on the computing thread when a computation of any of the clients
    // ends (not when one is cancelled by the next StartComputing). Set before
    // the object is shared.
    void SetOnEndComputing(std::function<void()> onEnd);
    // Asked on the thread writing a file of any client just before the file
    // is made final, for the server to learn first whether that client has
    // left or given the call up: false, or the client's stop set by then,
    // gives the write up. Set before the object is shared and while no
    // client's call runs.
    void SetBeforeKeepingFile(std::function<bool()> hook);
    // Why the store could not be opened; empty while opening or when it opened.
    std::string InitError();
    // This client's stop, for whoever serves it.
    std::shared_ptr<ClientStop> Stop() const { return stop_; }
    // Whether a computation or a file write of any client is under way (a
    // host that leaves when idle waits for it).
    bool Working() const;

    // IDispatch: the module binds early; late binding is not offered.
    HRESULT GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override;
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;

    HRESULT get_CurrentVersion(BSTR* Value) override;
    HRESULT get_GroupsNum(LONG* Value) override;
    HRESULT get_GroupIndex(LONG* Value) override;
    HRESULT set_GroupIndex(LONG Value) override;
    HRESULT get_GroupCarsNum(LONG* Value) override;
    HRESULT get_CarIndex(LONG* Value) override;
    HRESULT set_CarIndex(LONG Value) override;
    HRESULT get_GroupName(BSTR* Value) override;
    HRESULT get_GroupAddress(BSTR* Value) override;
    HRESULT get_GroupContacts(BSTR* Value) override;
    HRESULT get_GroupFileName(BSTR* Value) override;
    HRESULT get_CarDevice(LONG* Value) override;
    HRESULT get_CarModel(BSTR* Value) override;
    HRESULT get_CarNumber(BSTR* Value) override;
    HRESULT get_CarAlias(BSTR* Value) override;
    HRESULT get_CarTelNum(BSTR* Value) override;
    HRESULT get_CarCheckPointsFile(BSTR* Value) override;
    HRESULT get_CarRoute(BSTR* Value) override;
    HRESULT get_CarDrivers(BSTR* Value) override;
    HRESULT get_CarLatitude(DOUBLE* Value) override;
    HRESULT get_CarLongitude(DOUBLE* Value) override;
    HRESULT get_CarCourse(DOUBLE* Value) override;
    HRESULT get_CarSpeed(DOUBLE* Value) override;
    HRESULT get_CarLastTime(BSTR* Value) override;
    HRESULT SetGroupIndexByFileName(BSTR p1) override;
    HRESULT SetCarIndexByDevice(LONG p1) override;
    HRESULT StartComputing(BSTR p1, LONG p2, BSTR p3, BSTR p4, BSTR p5, LONG p6) override;
    HRESULT get_ComputingBusy(LONG* Value) override;
    HRESULT get_ComputingPercents(LONG* Value) override;
    HRESULT get_TripsNum(LONG* Value) override;
    HRESULT get_TripIndex(LONG* Value) override;
    HRESULT set_TripIndex(LONG Value) override;
    HRESULT get_TripStartRealTime(BSTR* Value) override;
    HRESULT get_TripEndRealTime(BSTR* Value) override;
    HRESULT get_TripDistance(DOUBLE* Value) override;
    HRESULT get_TripMaxSpeed(DOUBLE* Value) override;
    HRESULT get_TripAverSpeed(DOUBLE* Value) override;
    HRESULT get_TripMoveCont(BSTR* Value) override;
    HRESULT get_TripParkCont(BSTR* Value) override;
    HRESULT ExportTrackToFile(BSTR p1, LONG p2, BSTR p3, BSTR p4, LONG p5, LONG p6, LONG p7,
                              LONG p8, LONG p9, LONG p10) override;
    HRESULT WaitForInitializing() override;
    HRESULT get_CurrentGroupFileName(BSTR* Value) override;
    HRESULT get_CurrentCarDevice(LONG* Value) override;
    HRESULT get_CurrentTripIndex(LONG* Value) override;

private:
    struct Core;
    // What a finished computation leaves: never changed once published, so
    // an export reads it without a copy and without holding the lock.
    struct Results {
        std::vector<Position> points;
        std::vector<TripRange> trips;
        std::vector<TripSummary> summaries;
        std::string label;   // the vehicle, for track names
        bool failed = false; // the period could not be read
        ~Results();          // gives a large computation's memory back to the system
    };

    explicit TTrassantHost(std::shared_ptr<Core> core);
    ~TTrassantHost() override;

    // The store once it is open, or the failure of opening it.
    HRESULT Ready(FleetStore** store);
    // The current vehicle (under m_); null when none.
    const Vehicle* CurrentVehicle(FleetStore& store) const;
    template <class F> HRESULT WithSelection(F use);
    template <class T, class F> HRESULT Read(T* Value, F read);
    template <class T, class F> HRESULT ReadCar(T* Value, F read);
    template <class F> HRESULT GroupText(BSTR* Value, F field);
    template <class F> HRESULT CarText(BSTR* Value, F field);
    template <class F> HRESULT LastPositionValue(DOUBLE* Value, F field);
    template <class F> HRESULT TripValue(F read);
    void Compute(std::uint64_t generation, std::int32_t device, UtcSeconds begin, UtcSeconds end,
                 bool split, std::string label);
    bool Cancelled(std::uint64_t generation) const {
        return generation_.load() != generation || stop_->ComputingCancelled();
    }

    std::shared_ptr<Core> core_;
    std::shared_ptr<ClientStop> stop_ = std::make_shared<ClientStop>();

    std::mutex startM_;  // one StartComputing at a time, and the worker handle
    std::thread worker_; // the last computation; it joins the one it replaced first

    std::mutex m_;
    bool selectionMade_ = false;               // the first group and vehicle were made current
    std::size_t group_ = 0, car_ = 0;          // 1-based; 0 = none
    std::atomic<std::uint64_t> generation_{0}; // the computation whose results count
    bool busy_ = false;
    int percent_ = 0;
    std::shared_ptr<const Results> results_; // null: nothing computed since the last start
    std::size_t trip_ = 0;                   // 1-based; 0 = none
};

// "ПАЗ-3205 - А123ВС77", "ГАЗ-3302", or the device as "00042" without a model:
// the vehicle as the module's list shows it.
std::string VehicleLabel(const Vehicle& v);

} // namespace hostapp
