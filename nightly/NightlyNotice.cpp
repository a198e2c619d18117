#include "nightly/NightlyNotice.h"

#include "platform/win/SystemNotice.h"

TSystemNotice NightlyNotice(const TNightlyRun& run) {
    const std::string undone = DaysText(run.DaysUndone);
    const std::string skipped = DaysText(run.DaysSkipped);
    // One sentence: a notice is read in passing. The reason can be long (the
    // host's own words); the window shows it in full at its next start.
    std::string text;
    if (!undone.empty() && skipped.empty())
        text = "Треки за " + undone +
               " не выгружены: откройте «Трассант», окно покажет причину, а следующая ночная "
               "выгрузка повторит эти дни.";
    else if (undone.empty() && !skipped.empty())
        text = "Треки за " + skipped +
               " не выгружены и не будут: эти дни старше предела ночной выгрузки, выгрузите их в "
               "окне «Трассант».";
    else if (!undone.empty())
        text = "Треки за " + undone + " не выгружены (следующая ночная выгрузка повторит их), а за " +
               skipped + " пропущены как слишком старые: откройте «Трассант», окно покажет, что делать.";
    else
        text = "Ночная выгрузка треков завершилась с ошибкой: откройте «Трассант», окно покажет "
               "причину.";
    return {"Ночная выгрузка треков", text};
}

void NotifyNightlyFailure(const TNightlyOutcome& outcome) {
    try {
        ShowSystemNotice(NightlyNotice(outcome.Run));
    } catch (...) {
        // The log and the window still tell the user; a notice is never worth a failed run.
    }
}
