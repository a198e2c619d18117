#include "hostapp/TrassantHost.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <chrono>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "hostapp/HostSystem.h"
#include "hostapp/TimeText.h"
#include "hostapp/TrackWriters.h"
#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"
#include "platform/rtl/Strings.h"

namespace hostapp {

namespace {

HRESULT PutText(BSTR* out, std::u16string_view text) {
    if (!out) return E_POINTER;
    *out = BstrFromText(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT PutUtf8(BSTR* out, const std::string& text) {
    return PutText(out, FromUtf8(text));
}

// Every high surrogate followed by a low one, and no low one alone: a name
// that is not valid UTF-16 has no faithful file name (it would be written
// under another one).
bool IsValidUtf16(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// Points of a computation this large (about 3 MB) are worth handing back to
// the system when they go; smaller ones are left to the allocator.
constexpr std::size_t kTrimPoints = 1 << 16;

// The allocator keeps what a thread freed for that thread's next use, spread
// over arenas: a host that served a few large computations would keep their
// size resident for good.
void GiveMemoryBack() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

// Counts a computation or a write of any client for as long as it runs.
class WorkUnderWay {
public:
    explicit WorkUnderWay(std::atomic<int>& count) : count_(count) { ++count_; }
    ~WorkUnderWay() { --count_; }
    WorkUnderWay(const WorkUnderWay&) = delete;
    WorkUnderWay& operator=(const WorkUnderWay&) = delete;

private:
    std::atomic<int>& count_;
};

} // namespace

TTrassantHost::Results::~Results() {
    const bool large = points.capacity() >= kTrimPoints;
    std::vector<Position>().swap(points);
    if (large) GiveMemoryBack();
}

std::string VehicleLabel(const Vehicle& v) {
    if (v.model.empty()) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%05d", static_cast<int>(v.device));
        return buf;
    }
    return v.number.empty() ? v.model : v.model + " - " + v.number;
}

// The host's part that every client shares: the store (opened on a thread of
// its own) and the settings.
struct TTrassantHost::Core {
    HostSettings settings;
    std::function<void()> onEnd;
    std::function<bool()> beforeKeeping;

    std::mutex initM;
    std::condition_variable initCv;
    bool initDone = false;
    std::unique_ptr<FleetStore> store;
    std::string initError;
    std::thread initThread;
    std::atomic<int> working{0}; // computations and file writes under way

    ~Core() {
        if (initThread.joinable()) initThread.join();
    }
};

TTrassantHost* TTrassantHost::Create(StoreOpener opener, HostSettings settings) {
    auto core = std::make_shared<Core>();
    core->settings = std::move(settings);
    Core* c = core.get();
    c->initThread = std::thread([c, opener = std::move(opener)] {
        std::unique_ptr<FleetStore> store;
        std::string error;
        try {
            store = opener();
            if (!store) error = "хранилище не открыто";
        } catch (const std::exception& e) {
            error = e.what();
        }
        std::lock_guard lock(c->initM);
        c->store = std::move(store);
        c->initError = std::move(error);
        c->initDone = true;
        c->initCv.notify_all();
    });
    return new TTrassantHost(std::move(core));
}

TTrassantHost* TTrassantHost::NewClient() {
    return new TTrassantHost(core_);
}

TTrassantHost::TTrassantHost(std::shared_ptr<Core> core) : core_(std::move(core)) {}

TTrassantHost::~TTrassantHost() {
    {
        std::lock_guard lock(m_);
        ++generation_; // whatever runs now stops at its next check and publishes nothing
    }
    std::lock_guard start(startM_);
    if (worker_.joinable()) worker_.join();
    // The results go with the object (below); a computation cut short freed
    // its points on its own thread.
    if (!results_) GiveMemoryBack();
}

void TTrassantHost::SetOnEndComputing(std::function<void()> onEnd) {
    core_->onEnd = std::move(onEnd);
}

void TTrassantHost::SetBeforeKeepingFile(std::function<bool()> hook) {
    core_->beforeKeeping = std::move(hook);
}

bool TTrassantHost::Working() const {
    return core_->working.load() > 0;
}

std::string TTrassantHost::InitError() {
    std::lock_guard lock(core_->initM);
    return core_->initError;
}

HRESULT TTrassantHost::Ready(FleetStore** store) {
    {
        std::unique_lock lock(core_->initM);
        core_->initCv.wait(lock, [this] { return core_->initDone; });
        *store = core_->store.get();
    }
    if (!*store) return E_FAIL;
    std::lock_guard lock(m_);
    if (!selectionMade_) {
        // Start with the first group and its first vehicle current, so the
        // reads have something to answer before any selection is made.
        selectionMade_ = true;
        if (!(*store)->Groups().empty()) {
            group_ = 1;
            car_ = (*store)->GroupVehicles(0).empty() ? 0 : 1;
        }
    }
    return S_OK;
}

// ---- IDispatch ----

HRESULT TTrassantHost::GetTypeInfoCount(UINT* pctinfo) {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}
HRESULT TTrassantHost::GetTypeInfo(UINT, LCID, ITypeInfo**) {
    return E_NOTIMPL;
}
HRESULT TTrassantHost::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}
HRESULT TTrassantHost::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                              UINT*) {
    return E_NOTIMPL;
}

// ---- groups and vehicles ----

HRESULT TTrassantHost::get_CurrentVersion(BSTR* Value) {
    return PutText(Value, u"1.0");
}

// The getters' and setters' common opening: the store open, and the
// selection locked while `use` reads or changes it.
template <class F> HRESULT TTrassantHost::WithSelection(F use) {
    FleetStore* store;
    if (HRESULT hr = Ready(&store); FAILED(hr)) return hr;
    std::lock_guard lock(m_);
    return use(*store);
}

// The same for a read, whose value's place must be given.
template <class T, class F> HRESULT TTrassantHost::Read(T* Value, F read) {
    if (!Value) return E_POINTER;
    return WithSelection(read);
}

// A read of the current vehicle, which must be there.
template <class T, class F> HRESULT TTrassantHost::ReadCar(T* Value, F read) {
    return Read(Value, [&](FleetStore& store) {
        const Vehicle* v = CurrentVehicle(store);
        return v ? read(*v) : E_UNEXPECTED;
    });
}

HRESULT TTrassantHost::get_GroupsNum(LONG* Value) {
    return Read(Value, [&](FleetStore& store) {
        *Value = static_cast<LONG>(store.Groups().size());
        return S_OK;
    });
}

HRESULT TTrassantHost::get_GroupIndex(LONG* Value) {
    return Read(Value, [&](FleetStore&) {
        *Value = static_cast<LONG>(group_);
        return S_OK;
    });
}

HRESULT TTrassantHost::set_GroupIndex(LONG Value) {
    return WithSelection([&](FleetStore& store) {
        if (Value < 1 || static_cast<std::size_t>(Value) > store.Groups().size())
            return E_INVALIDARG;
        group_ = static_cast<std::size_t>(Value);
        car_ = store.GroupVehicles(group_ - 1).empty() ? 0 : 1;
        return S_OK;
    });
}

HRESULT TTrassantHost::get_GroupCarsNum(LONG* Value) {
    return Read(Value, [&](FleetStore& store) {
        if (group_ == 0) return E_UNEXPECTED;
        *Value = static_cast<LONG>(store.GroupVehicles(group_ - 1).size());
        return S_OK;
    });
}

HRESULT TTrassantHost::get_CarIndex(LONG* Value) {
    return Read(Value, [&](FleetStore&) {
        *Value = static_cast<LONG>(car_);
        return S_OK;
    });
}

HRESULT TTrassantHost::set_CarIndex(LONG Value) {
    return WithSelection([&](FleetStore& store) {
        if (group_ == 0) return E_UNEXPECTED;
        if (Value < 1 || static_cast<std::size_t>(Value) > store.GroupVehicles(group_ - 1).size())
            return E_INVALIDARG;
        car_ = static_cast<std::size_t>(Value);
        return S_OK;
    });
}

template <class F> HRESULT TTrassantHost::GroupText(BSTR* Value, F field) {
    return Read(Value, [&](FleetStore& store) {
        if (group_ == 0) return E_UNEXPECTED;
        return PutUtf8(Value, field(store.Groups()[group_ - 1]));
    });
}

HRESULT TTrassantHost::get_GroupName(BSTR* Value) {
    return GroupText(Value, [](const Group& g) { return g.name; });
}
HRESULT TTrassantHost::get_GroupAddress(BSTR* Value) {
    return GroupText(Value, [](const Group& g) { return g.address; });
}
HRESULT TTrassantHost::get_GroupContacts(BSTR* Value) {
    return GroupText(Value, [](const Group& g) { return g.contacts; });
}
HRESULT TTrassantHost::get_GroupFileName(BSTR* Value) {
    return GroupText(Value, [](const Group& g) { return g.fileName; });
}
HRESULT TTrassantHost::get_CurrentGroupFileName(BSTR* Value) {
    return get_GroupFileName(Value);
}

const Vehicle* TTrassantHost::CurrentVehicle(FleetStore& store) const {
    if (group_ == 0 || car_ == 0) return nullptr;
    return &store.Vehicles()[store.GroupVehicles(group_ - 1)[car_ - 1]];
}

template <class F> HRESULT TTrassantHost::CarText(BSTR* Value, F field) {
    return ReadCar(Value, [&](const Vehicle& v) { return PutUtf8(Value, field(v)); });
}

HRESULT TTrassantHost::get_CarDevice(LONG* Value) {
    return ReadCar(Value, [&](const Vehicle& v) {
        *Value = v.device;
        return S_OK;
    });
}
HRESULT TTrassantHost::get_CurrentCarDevice(LONG* Value) {
    return get_CarDevice(Value);
}

HRESULT TTrassantHost::get_CarModel(BSTR* Value) {
    return CarText(Value, [](const Vehicle& v) { return v.model; });
}
HRESULT TTrassantHost::get_CarNumber(BSTR* Value) {
    return CarText(Value, [](const Vehicle& v) { return v.number; });
}
HRESULT TTrassantHost::get_CarAlias(BSTR* Value) {
    return CarText(Value, [](const Vehicle& v) { return v.alias; });
}
HRESULT TTrassantHost::get_CarTelNum(BSTR* Value) {
    return CarText(Value, [](const Vehicle& v) { return v.phone; });
}
HRESULT TTrassantHost::get_CarCheckPointsFile(BSTR* Value) {
    return CarText(Value, [](const Vehicle& v) { return v.checkPointsFile; });
}
HRESULT TTrassantHost::get_CarRoute(BSTR* Value) {
    return CarText(Value, [](const Vehicle& v) { return v.route; });
}
HRESULT TTrassantHost::get_CarDrivers(BSTR* Value) {
    return CarText(Value, [](const Vehicle& v) { return v.drivers; });
}

// The vehicle's last recorded position up to now. The store may hold points
// later than the clock (the demo fleet covers the whole of today).
template <class F> HRESULT TTrassantHost::LastPositionValue(DOUBLE* Value, F field) {
    FleetStore* store = nullptr;
    std::int32_t device = 0;
    const HRESULT hr = Read(Value, [&](FleetStore& s) {
        const Vehicle* v = CurrentVehicle(s);
        if (!v) return E_UNEXPECTED;
        store = &s, device = v->device;
        return S_OK;
    });
    if (FAILED(hr)) return hr;
    const UtcSeconds now = core_->settings.now ? core_->settings.now() : std::time(nullptr);
    try {
        const auto p = store->LastPosition(device, now);
        if (!p) return OLE_E_BLANK_HR;
        *Value = field(*p);
        return S_OK;
    } catch (const StoreError&) {
        return E_FAIL;
    }
}

HRESULT TTrassantHost::get_CarLatitude(DOUBLE* Value) {
    return LastPositionValue(Value, [](const Position& p) { return p.latitude; });
}
HRESULT TTrassantHost::get_CarLongitude(DOUBLE* Value) {
    return LastPositionValue(Value, [](const Position& p) { return p.longitude; });
}
HRESULT TTrassantHost::get_CarCourse(DOUBLE* Value) {
    return LastPositionValue(Value, [](const Position& p) { return p.course; });
}
HRESULT TTrassantHost::get_CarSpeed(DOUBLE* Value) {
    return LastPositionValue(Value, [](const Position& p) { return p.speed; });
}
HRESULT TTrassantHost::get_CarLastTime(BSTR* Value) {
    if (!Value) return E_POINTER;
    DOUBLE t = 0;
    const HRESULT hr =
        LastPositionValue(&t, [](const Position& p) { return static_cast<double>(p.time); });
    if (FAILED(hr)) return hr;
    return PutUtf8(Value, FormatLocalText(static_cast<UtcSeconds>(t)));
}

HRESULT TTrassantHost::SetGroupIndexByFileName(BSTR p1) {
    const std::u16string name = TextFromBstr(p1);
    return WithSelection([&](FleetStore& store) {
        const auto& groups = store.Groups();
        for (std::size_t g = 0; g < groups.size(); ++g) {
            if (FromUtf8(groups[g].fileName) == name && !name.empty()) {
                group_ = g + 1;
                car_ = store.GroupVehicles(g).empty() ? 0 : 1;
                return S_OK;
            }
        }
        return E_INVALIDARG;
    });
}

// Device numbers are unique in the fleet: the vehicle's group becomes current
// with it, whichever group was current before.
HRESULT TTrassantHost::SetCarIndexByDevice(LONG p1) {
    return WithSelection([&](FleetStore& store) {
        for (std::size_t g = 0; g < store.Groups().size(); ++g) {
            const auto& members = store.GroupVehicles(g);
            for (std::size_t j = 0; j < members.size(); ++j) {
                if (store.Vehicles()[members[j]].device == p1) {
                    group_ = g + 1;
                    car_ = j + 1;
                    return S_OK;
                }
            }
        }
        return E_INVALIDARG;
    });
}

// ---- computing ----

// A new computation replaces the one that runs, and StartComputing does not
// wait for it: the old one stops at its next check of the generation, and the
// new one joins it before it reads the store. A run cancelled in the module
// while the host computed must not leave the next vehicle waiting on it, nor
// reading its trips. A call that fails also clears the previous results, so a
// caller that does not look at the status never exports the previous
// vehicle's trips under the next vehicle's name; TripsNum then fails until a
// computation succeeds.
HRESULT TTrassantHost::StartComputing(BSTR p1, LONG p2, BSTR p3, BSTR p4, BSTR /*p5*/, LONG p6) {
    FleetStore* store;
    if (HRESULT hr = Ready(&store); FAILED(hr)) return hr;
    if (stop_->ComputingCancelled()) return E_ABORT;
    std::lock_guard start(startM_);
    std::uint64_t generation;
    std::shared_ptr<const Results> previousResults; // freed outside the lock
    {
        std::lock_guard lock(m_);
        generation = ++generation_;
        busy_ = false;
        percent_ = 0;
        previousResults = std::move(results_);
        trip_ = 0;
    }

    // The group must be known and the device must be one of its vehicles.
    const std::u16string groupName = TextFromBstr(p1);
    const Vehicle* vehicle = nullptr;
    for (std::size_t g = 0; g < store->Groups().size() && !vehicle; ++g) {
        if (groupName.empty() || FromUtf8(store->Groups()[g].fileName) != groupName) continue;
        for (std::size_t vi : store->GroupVehicles(g))
            if (store->Vehicles()[vi].device == p2) vehicle = &store->Vehicles()[vi];
        if (!vehicle) return E_INVALIDARG;
    }
    if (!vehicle) return E_INVALIDARG;
    const auto begin = ParseLocalText(TextFromBstr(p3));
    const auto end = ParseLocalText(TextFromBstr(p4));
    if (!begin || !end || *end < *begin) return E_INVALIDARG;
    if (p6 != 0 && p6 != 1) return E_INVALIDARG;
    // p5 names the channel the data came by; this host records one channel only.

    {
        std::lock_guard lock(m_);
        busy_ = true;
    }
    // The replaced computation is joined by the new one, or here when no
    // thread can be made for the new one.
    std::shared_ptr<std::thread> previous(new std::thread(std::move(worker_)), [](std::thread* t) {
        if (t->joinable()) t->join();
        delete t;
    });
    // Counted from here, so a host leaving when idle never sees a gap between
    // this call and its computation.
    auto working = std::make_shared<WorkUnderWay>(core_->working);
    try {
        worker_ = std::thread([this, previous = std::move(previous), generation,
                               device = vehicle->device, b = *begin, e = *end, split = p6 == 1,
                               label = VehicleLabel(*vehicle), working]() mutable {
            previous.reset();
            Compute(generation, device, b, e, split, std::move(label));
            working.reset();
        });
    } catch (const std::system_error&) {
        std::lock_guard lock(m_);
        busy_ = false;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void TTrassantHost::Compute(std::uint64_t generation, std::int32_t device, UtcSeconds begin,
                            UtcSeconds end, bool split, std::string label) {
    auto progress = [&](int percent) {
        std::lock_guard lock(m_);
        if (generation_ == generation) percent_ = percent;
    };
    // Cancelled by the server (the client left, the host stops) rather than by
    // the next StartComputing: the computation ends without results.
    struct EndUnpublished {
        TTrassantHost& h;
        std::uint64_t generation;
        ~EndUnpublished() {
            std::lock_guard lock(h.m_);
            if (h.generation_ == generation && h.busy_ && !h.results_) h.busy_ = false;
        }
    } endUnpublished{*this, generation};
    if (Cancelled(generation)) return;
    auto results = std::make_shared<Results>();
    try {
        // Positions that are no fix are left out here, so neither the trips,
        // their statistics nor the files see them.
        results->points =
            core_->store->Positions(device, begin, end, [&] { return Cancelled(generation); });
    } catch (const StoreError&) {
        // The computation still ends (a poller must not wait for ever), and
        // TripsNum then fails instead of passing an unread period off as empty.
        results->failed = true;
    }
    if (Cancelled(generation)) return;
    progress(20);
    if (const int computeMs = core_->settings.computeMs; computeMs > 0) {
        using namespace std::chrono;
        const auto t0 = steady_clock::now();
        const auto total = milliseconds(computeMs);
        for (auto left = total; left.count() > 0;
             left = duration_cast<milliseconds>(total - (steady_clock::now() - t0))) {
            if (Cancelled(generation)) return;
            std::this_thread::sleep_for(std::min(left, milliseconds(10)));
            const auto done = duration_cast<milliseconds>(steady_clock::now() - t0);
            progress(20 + static_cast<int>(70 * std::min(done, total) / total));
        }
    }
    results->trips = SplitTrips(results->points, split);
    if (Cancelled(generation)) return;
    results->summaries.reserve(results->trips.size());
    for (const TripRange& r : results->trips)
        results->summaries.push_back(Summarize(&results->points[r.first], r.count));
    results->label = std::move(label);
    {
        std::lock_guard lock(m_);
        if (generation_ != generation) return;
        trip_ = results->trips.empty() ? 0 : 1;
        results_ = std::move(results);
        percent_ = 100;
        busy_ = false;
    }
    if (core_->onEnd) core_->onEnd();
}

HRESULT TTrassantHost::get_ComputingBusy(LONG* Value) {
    if (!Value) return E_POINTER;
    std::lock_guard lock(m_);
    *Value = busy_ ? 1 : 0;
    return S_OK;
}

HRESULT TTrassantHost::get_ComputingPercents(LONG* Value) {
    if (!Value) return E_POINTER;
    std::lock_guard lock(m_);
    *Value = percent_;
    return S_OK;
}

HRESULT TTrassantHost::get_TripsNum(LONG* Value) {
    if (!Value) return E_POINTER;
    std::lock_guard lock(m_);
    if (busy_) return E_PENDING_HR;
    if (!results_) return E_UNEXPECTED; // nothing computed, or the last start was refused
    if (results_->failed) return E_FAIL;
    *Value = static_cast<LONG>(results_->trips.size());
    return S_OK;
}

HRESULT TTrassantHost::get_TripIndex(LONG* Value) {
    if (!Value) return E_POINTER;
    std::lock_guard lock(m_);
    if (busy_) return E_PENDING_HR;
    *Value = static_cast<LONG>(trip_);
    return S_OK;
}
HRESULT TTrassantHost::get_CurrentTripIndex(LONG* Value) {
    return get_TripIndex(Value);
}

HRESULT TTrassantHost::set_TripIndex(LONG Value) {
    std::lock_guard lock(m_);
    if (busy_) return E_PENDING_HR;
    if (!results_ || Value < 1 || static_cast<std::size_t>(Value) > results_->trips.size())
        return E_INVALIDARG;
    trip_ = static_cast<std::size_t>(Value);
    return S_OK;
}

template <class F> HRESULT TTrassantHost::TripValue(F read) {
    std::lock_guard lock(m_);
    if (busy_) return E_PENDING_HR;
    if (trip_ == 0) return E_UNEXPECTED;
    return read(results_->summaries[trip_ - 1]);
}

HRESULT TTrassantHost::get_TripStartRealTime(BSTR* Value) {
    if (!Value) return E_POINTER;
    return TripValue(
        [&](const TripSummary& s) { return PutUtf8(Value, FormatLocalText(s.start)); });
}
HRESULT TTrassantHost::get_TripEndRealTime(BSTR* Value) {
    if (!Value) return E_POINTER;
    return TripValue([&](const TripSummary& s) { return PutUtf8(Value, FormatLocalText(s.end)); });
}
HRESULT TTrassantHost::get_TripDistance(DOUBLE* Value) {
    if (!Value) return E_POINTER;
    return TripValue([&](const TripSummary& s) { return *Value = s.distanceKm, S_OK; });
}
HRESULT TTrassantHost::get_TripMaxSpeed(DOUBLE* Value) {
    if (!Value) return E_POINTER;
    return TripValue([&](const TripSummary& s) { return *Value = s.maxSpeed, S_OK; });
}
HRESULT TTrassantHost::get_TripAverSpeed(DOUBLE* Value) {
    if (!Value) return E_POINTER;
    return TripValue([&](const TripSummary& s) { return *Value = s.averSpeed, S_OK; });
}
HRESULT TTrassantHost::get_TripMoveCont(BSTR* Value) {
    if (!Value) return E_POINTER;
    return TripValue(
        [&](const TripSummary& s) { return PutUtf8(Value, FormatDuration(s.moveSeconds)); });
}
HRESULT TTrassantHost::get_TripParkCont(BSTR* Value) {
    if (!Value) return E_POINTER;
    return TripValue(
        [&](const TripSummary& s) { return PutUtf8(Value, FormatDuration(s.parkSeconds)); });
}

// The arguments after the file name choose options of the host's exporter that
// this host does not have (host/ExportTrackArgs.h): they are not read.
// The name must be a full path: a relative one would land in whatever folder
// the bus started the host in.
HRESULT TTrassantHost::ExportTrackToFile(BSTR p1, LONG, BSTR, BSTR, LONG, LONG, LONG, LONG, LONG,
                                         LONG) {
    const std::u16string name16 = TextFromBstr(p1);
    if (name16.find(u'\0') != std::u16string::npos || !IsValidUtf16(name16)) return E_INVALIDARG;
    const std::string path = ToUtf8(name16);
    if (!sys::IsFullPath(path)) return E_INVALIDARG;
    const TrackFormat format = FormatOfFileName(path);
    if (format == TrackFormat::Unknown) return E_INVALIDARG;
    std::shared_ptr<const Results> results;
    TripRange r;
    TrackInfo info;
    {
        std::lock_guard lock(m_);
        if (busy_) return E_PENDING_HR;
        if (trip_ == 0) return E_UNEXPECTED; // nothing computed, or no trip in the period
        results = results_;
        r = results->trips[trip_ - 1];
        info.name = results->label + " - рейс " + std::to_string(trip_);
    }
    const WorkUnderWay working(core_->working);
    if (stop_->WritesAbandoned()->load()) return E_ABORT;
    return WriteTrackFile(path, format, info, results->points.data() + r.first, r.count,
                          stop_->WritesAbandoned(), core_->beforeKeeping);
}

HRESULT TTrassantHost::WaitForInitializing() {
    FleetStore* store;
    return Ready(&store);
}

} // namespace hostapp
