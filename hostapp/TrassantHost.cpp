#include "hostapp/TrassantHost.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "hostapp/TimeText.h"
#include "hostapp/TrackWriters.h"
#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"
#include "platform/rtl/Strings.h"

namespace hostapp {

using Trassant_tlb::IID_ITrassantAutomation;

namespace {

constexpr IID kIidUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID kIidDispatch = {
    0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

HRESULT PutText(BSTR* out, std::u16string_view text) {
    if (!out) return E_POINTER;
    *out = BstrFromText(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT PutUtf8(BSTR* out, const std::string& text) {
    return PutText(out, FromUtf8(text));
}

} // namespace

std::string VehicleLabel(const Vehicle& v) {
    if (v.model.empty()) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%05d", static_cast<int>(v.device));
        return buf;
    }
    return v.number.empty() ? v.model : v.model + " - " + v.number;
}

TTrassantHost* TTrassantHost::Create(StoreOpener opener, HostSettings settings) {
    return new TTrassantHost(std::move(opener), std::move(settings));
}

TTrassantHost::TTrassantHost(StoreOpener opener, HostSettings settings)
    : settings_(std::move(settings)) {
    initThread_ = std::thread([this, opener = std::move(opener)] {
        std::unique_ptr<FleetStore> store;
        std::string error;
        try {
            store = opener();
            if (!store) error = "хранилище не открыто";
        } catch (const std::exception& e) {
            error = e.what();
        }
        std::lock_guard lock(initM_);
        if (store) {
            store_ = std::move(store);
            std::lock_guard sel(m_);
            // Start with the first group and its first vehicle current, so the
            // reads have something to answer before any selection is made.
            if (!store_->Groups().empty()) {
                group_ = 1;
                car_ = store_->GroupVehicles(0).empty() ? 0 : 1;
            }
        }
        initError_ = std::move(error);
        initDone_ = true;
        initCv_.notify_all();
    });
}

TTrassantHost::~TTrassantHost() {
    StopComputing();
    if (initThread_.joinable()) initThread_.join();
}

std::string TTrassantHost::InitError() {
    std::lock_guard lock(initM_);
    return initError_;
}

HRESULT TTrassantHost::Ready(FleetStore** store) {
    std::unique_lock lock(initM_);
    initCv_.wait(lock, [this] { return initDone_; });
    *store = store_.get();
    return store_ ? S_OK : E_FAIL;
}

// ---- IUnknown, IDispatch ----

HRESULT TTrassantHost::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == kIidUnknown || riid == kIidDispatch || riid == IID_ITrassantAutomation) {
        *ppv = static_cast<Trassant_tlb::ITrassantAutomation*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG TTrassantHost::AddRef() {
    return ++refs_;
}

ULONG TTrassantHost::Release() {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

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

HRESULT TTrassantHost::get_GroupsNum(LONG* Value) {
    if (!Value) return E_POINTER;
    FleetStore* store;
    if (HRESULT hr = Ready(&store); FAILED(hr)) return hr;
    *Value = static_cast<LONG>(store->Groups().size());
    return S_OK;
}

HRESULT TTrassantHost::get_GroupIndex(LONG* Value) {
    if (!Value) return E_POINTER;
    FleetStore* store;
    if (HRESULT hr = Ready(&store); FAILED(hr)) return hr;
    std::lock_guard lock(m_);
    *Value = static_cast<LONG>(group_);
    return S_OK;
}

HRESULT TTrassantHost::set_GroupIndex(LONG Value) {
    FleetStore* store;
    if (HRESULT hr = Ready(&store); FAILED(hr)) return hr;
    if (Value < 1 || static_cast<std::size_t>(Value) > store->Groups().size()) return E_INVALIDARG;
    std::lock_guard lock(m_);
    group_ = static_cast<std::size_t>(Value);
    car_ = store->GroupVehicles(group_ - 1).empty() ? 0 : 1;
    return S_OK;
}

HRESULT TTrassantHost::get_GroupCarsNum(LONG* Value) {
    if (!Value) return E_POINTER;
    FleetStore* store;
    if (HRESULT hr = Ready(&store); FAILED(hr)) return hr;
    std::lock_guard lock(m_);
    if (group_ == 0) return E_UNEXPECTED;
    *Value = static_cast<LONG>(store->GroupVehicles(group_ - 1).size());
    return S_OK;
}

HRESULT TTrassantHost::get_CarIndex(LONG* Value) {
    if (!Value) return E_POINTER;
    FleetStore* store;
    if (HRESULT hr = Ready(&store); FAILED(hr)) return hr;
    std::lock_guard lock(m_);
    *Value = static_cast<LONG>(car_);
    return S_OK;
}

HRESULT TTrassantHost::set_CarIndex(LONG Value) {
    FleetStore* store;
    if (HRESULT hr = Ready(&store); FAILED(hr)) return hr;
    std::lock_guard lock(m_);
    if (group_ == 0) return E_UNEXPECTED;
    if (Value < 1 || static_cast<std::size_t>(Value) > store->GroupVehicles(group_ - 1).size())
        return E_INVALIDARG;
    car_ = static_cast<std::size_t>(Value);
    return S_OK;
}

template <class F> HRESULT TTrassantHost::GroupText(BSTR* Value, F field) {
    if (!Value) return E_POINTER;
    FleetStore* store;
    if (HRESULT hr = Ready(&store); FAILED(hr)) return hr;
    std::lock_guard lock(m_);
    if (group_ == 0) return E_UNEXPECTED;
    return PutUtf8(Value, field(store->Groups()[group_ - 1]));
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
    if (!Value) return E_POINTER;
    FleetStore* store;
    if (HRESULT hr = Ready(&store); FAILED(hr)) return hr;
    std::lock_guard lock(m_);
    const Vehicle* v = CurrentVehicle(*store);
    if (!v) return E_UNEXPECTED;
    return PutUtf8(Value, field(*v));
}

HRESULT TTrassantHost::get_CarDevice(LONG* Value) {
    if (!Value) return E_POINTER;
    FleetStore* store;
    if (HRESULT hr = Ready(&store); FAILED(hr)) return hr;
    std::lock_guard lock(m_);
    const Vehicle* v = CurrentVehicle(*store);
    if (!v) return E_UNEXPECTED;
    *Value = v->device;
    return S_OK;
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
    if (!Value) return E_POINTER;
    FleetStore* store;
    if (HRESULT hr = Ready(&store); FAILED(hr)) return hr;
    std::int32_t device;
    {
        std::lock_guard lock(m_);
        const Vehicle* v = CurrentVehicle(*store);
        if (!v) return E_UNEXPECTED;
        device = v->device;
    }
    const UtcSeconds now = settings_.now ? settings_.now() : std::time(nullptr);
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
    FleetStore* store;
    if (HRESULT hr = Ready(&store); FAILED(hr)) return hr;
    const std::u16string name = TextFromBstr(p1);
    const auto& groups = store->Groups();
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (FromUtf8(groups[g].fileName) == name && !name.empty()) {
            std::lock_guard lock(m_);
            group_ = g + 1;
            car_ = store->GroupVehicles(g).empty() ? 0 : 1;
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

// Device numbers are unique in the fleet: the vehicle's group becomes current
// with it, whichever group was current before.
HRESULT TTrassantHost::SetCarIndexByDevice(LONG p1) {
    FleetStore* store;
    if (HRESULT hr = Ready(&store); FAILED(hr)) return hr;
    for (std::size_t g = 0; g < store->Groups().size(); ++g) {
        const auto& members = store->GroupVehicles(g);
        for (std::size_t j = 0; j < members.size(); ++j) {
            if (store->Vehicles()[members[j]].device == p1) {
                std::lock_guard lock(m_);
                group_ = g + 1;
                car_ = j + 1;
                return S_OK;
            }
        }
    }
    return E_INVALIDARG;
}

// ---- computing ----

void TTrassantHost::StopComputing() {
    std::lock_guard start(startM_);
    {
        std::lock_guard lock(m_);
        ++generation_; // whatever runs now publishes nothing
    }
    if (worker_.joinable()) worker_.join();
}

// A new computation replaces the one that runs: a run cancelled in the module
// while the host computed must not leave the next vehicle waiting on it, nor
// reading its trips. A call that fails also clears the previous results, so a
// caller that does not look at the status never exports the previous
// vehicle's trips under the next vehicle's name.
HRESULT TTrassantHost::StartComputing(BSTR p1, LONG p2, BSTR p3, BSTR p4, BSTR /*p5*/, LONG p6) {
    FleetStore* store;
    if (HRESULT hr = Ready(&store); FAILED(hr)) return hr;
    std::lock_guard start(startM_);
    std::uint64_t generation;
    {
        std::lock_guard lock(m_);
        generation = ++generation_;
        busy_ = false;
        percent_ = 0;
        points_.clear();
        trips_.clear();
        summaries_.clear();
        trip_ = 0;
        failed_ = false;
        resultLabel_.clear();
    }
    if (worker_.joinable()) worker_.join();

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
    worker_ = std::thread(&TTrassantHost::Compute, this, generation, vehicle->device, *begin, *end,
                          p6 == 1, VehicleLabel(*vehicle));
    return S_OK;
}

void TTrassantHost::Compute(std::uint64_t generation, std::int32_t device, UtcSeconds begin,
                            UtcSeconds end, bool split, std::string label) {
    auto current = [&] {
        std::lock_guard lock(m_);
        return generation_ == generation;
    };
    auto progress = [&](int percent) {
        std::lock_guard lock(m_);
        if (generation_ == generation) percent_ = percent;
    };
    std::vector<Position> points;
    bool failed = false;
    try {
        points = store_->Positions(device, begin, end);
    } catch (const StoreError&) {
        // The computation still ends (a poller must not wait for ever), and
        // TripsNum then fails instead of passing an unread period off as empty.
        failed = true;
    }
    progress(20);
    if (settings_.computeMs > 0) {
        using namespace std::chrono;
        const auto t0 = steady_clock::now();
        const auto total = milliseconds(settings_.computeMs);
        for (auto left = total; left.count() > 0;
             left = duration_cast<milliseconds>(total - (steady_clock::now() - t0))) {
            if (!current()) return;
            std::this_thread::sleep_for(std::min(left, milliseconds(10)));
            const auto done = duration_cast<milliseconds>(steady_clock::now() - t0);
            progress(20 + static_cast<int>(70 * std::min(done, total) / total));
        }
    }
    std::vector<TripRange> trips = SplitTrips(points, split);
    std::vector<TripSummary> summaries;
    summaries.reserve(trips.size());
    for (const TripRange& r : trips)
        summaries.push_back(Summarize(&points[r.first], r.count));
    {
        std::lock_guard lock(m_);
        if (generation_ != generation) return;
        points_ = std::move(points);
        trips_ = std::move(trips);
        summaries_ = std::move(summaries);
        trip_ = trips_.empty() ? 0 : 1;
        failed_ = failed;
        resultLabel_ = std::move(label);
        percent_ = 100;
        busy_ = false;
    }
    if (onEnd_) onEnd_();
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
    if (failed_) return E_FAIL;
    *Value = static_cast<LONG>(trips_.size());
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
    if (Value < 1 || static_cast<std::size_t>(Value) > trips_.size()) return E_INVALIDARG;
    trip_ = static_cast<std::size_t>(Value);
    return S_OK;
}

template <class F> HRESULT TTrassantHost::TripValue(F read) {
    std::lock_guard lock(m_);
    if (busy_) return E_PENDING_HR;
    if (trip_ == 0) return E_UNEXPECTED;
    return read(summaries_[trip_ - 1]);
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
// this host does not have; the module passes fixed values and they are not read.
HRESULT TTrassantHost::ExportTrackToFile(BSTR p1, LONG, BSTR, BSTR, LONG, LONG, LONG, LONG, LONG,
                                         LONG) {
    const std::u16string name16 = TextFromBstr(p1);
    if (name16.empty() || name16.find(u'\0') != std::u16string::npos) return E_INVALIDARG;
    const std::string path = ToUtf8(name16);
    const TrackFormat format = FormatOfFileName(path);
    if (format == TrackFormat::Unknown) return E_INVALIDARG;
    std::vector<Position> points;
    TrackInfo info;
    {
        std::lock_guard lock(m_);
        if (busy_) return E_PENDING_HR;
        if (trip_ == 0) return E_UNEXPECTED; // nothing computed, or no trip in the period
        const TripRange r = trips_[trip_ - 1];
        points.assign(points_.begin() + static_cast<std::ptrdiff_t>(r.first),
                      points_.begin() + static_cast<std::ptrdiff_t>(r.first + r.count));
        info.name = resultLabel_ + " - рейс " + std::to_string(trip_);
    }
    const std::string text = format == TrackFormat::Plt
                                 ? PltText(info, points.data(), points.size())
                                 : KmlText(info, points.data(), points.size());
    return WriteFileAtomically(path, text);
}

HRESULT TTrassantHost::WaitForInitializing() {
    FleetStore* store;
    return Ready(&store);
}

} // namespace hostapp
