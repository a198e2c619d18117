// The vehicle list fill: the host's groups as header items of the check list,
// each followed by its vehicles sorted by their text, each vehicle item owning
// its TCarsParams record; beside the list, GroupFileNames.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/rtl/StringList.h"
#include "platform/vcl/CheckLst.h"
#include "selection/CarsParams.h"
#include "selection/CarsWalk.h"

namespace Trassant_tlb {
class TTrassantAutomation;
}

// The main thread's automation client, made by the fill and owned by the
// fill's owner (the application object). Used by nothing but the fill.
extern Trassant_tlb::TTrassantAutomation* MainAutomation;
// The host's GroupFileName of every group, in the host's order: entry k belongs
// to the (k+1)-th header item of the list. Each fill replaces it.
extern TStringList* GroupFileNames;

// Makes the fill's client; the fill uses `new TTrassantAutomation(owner)`
// unless told otherwise (tests make it fail).
using TClientMaker = std::function<Trassant_tlb::TTrassantAutomation*(TComponent* owner)>;

// Replaces MainAutomation with a new client owned by `owner`, the list's items
// and GroupFileNames with the host's groups and vehicles. A client that cannot
// be made is reported in a message box and leaves the list empty; a host error
// after that leaves here, with what was appended so far kept.
void FillCarsList(TCheckListBox& list, TComponent* owner, const TClientMaker& makeClient = {});

// The record of a vehicle item, or null for a header (or an item without one).
const TCarsParams* CarRecord(const TCheckListBox& list, int index);
// Frees the vehicle items' records and empties the list.
void ClearCarsList(TCheckListBox& list);
// Frees what the fill made that outlives the list: GroupFileNames and MainAutomation.
void FreeFillResults();
