#include "selection/CarsFill.h"

#include <memory>
#include <string>

#include "host/Trassant_ocx.h"
#include "platform/rtl/Exception.h"
#include "platform/win/MessageBox.h"

using Trassant_tlb::TTrassantAutomation;

TTrassantAutomation* MainAutomation = nullptr;
TStringList* GroupFileNames = nullptr;

const TCarsParams* CarRecord(const TCheckListBox& list, int index) {
    if (list.Header(index)) return nullptr;
    return reinterpret_cast<const TCarsParams*>(list.Objects(index));
}

void ClearCarsList(TCheckListBox& list) {
    for (int i = 0; i < list.Count(); ++i)
        delete CarRecord(list, i);
    list.Clear();
}

void FreeFillResults() {
    delete GroupFileNames;
    GroupFileNames = nullptr;
    FreeAndNil(MainAutomation);
}

void FillCarsList(TCheckListBox& list, TComponent* owner, const TClientMaker& makeClient) {
    // Only the client's creation is answered here; a host that cannot be
    // reached is the caller's to show.
    TTrassantAutomation* client = nullptr;
    try {
        client = makeClient ? makeClient(owner) : new TTrassantAutomation(owner);
    } catch (const Exception& e) {
        const std::string text = "Ошибка запуска программы Трассант:\n" + ToUtf8(e.Message());
        MessageBoxA(nullptr, text.c_str(), "Ошибка", MB_OK);
    }
    if (client) {
        FreeAndNil(MainAutomation);
        MainAutomation = client;
    }
    ClearCarsList(list);
    // Without a new client there is nothing to read the host with; an older
    // client is not used, so the list says what this fill found: nothing.
    if (!client) return;

    // The list's own receiver: a header per group, then the group's vehicles,
    // each item owning its record; GroupFileNames beside the list.
    class TListFill final : public TCarsWalkReceiver {
    public:
        explicit TListFill(TCheckListBox& list) : list_(list) {}
        void GroupsCounted(std::int32_t) override {
            delete GroupFileNames;
            GroupFileNames = new TStringList;
        }
        void GroupFileName(const UnicodeString& fileName) override {
            GroupFileNames->Add(fileName);
        }
        void GroupName(const UnicodeString& name) override {
            const int header = list_.Items().AddObject(name, 1);
            list_.SetHeader(header, true);
        }
        void GroupCars(std::vector<TCarEntry>& sorted) override {
            for (TCarEntry& e : sorted)
                list_.Items().AddObject(e.first,
                                        reinterpret_cast<std::intptr_t>(e.second.release()));
        }

    private:
        TCheckListBox& list_;
    } fill(list);
    WalkCars(*client, fill);
}

