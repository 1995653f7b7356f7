#pragma once
// How the level hands work to its staff: a queue of jobs per kind
// (paramedics, doctors), each given to a member that is neither walking nor
// reserved, and visitors claimed at once or not at all. Shared by the level
// and the headless test level. Staff is a character class (TCharacter or
// derived).

#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "framework/data/Random.h"

// Updates each member in turn; after each update, a member that is neither
// walking nor reserved gets the front job (taken out of the queue before it
// runs; an empty job is only dropped).
template <class Staff>
void UpdateStaffAndHandOutJobs(const std::vector<std::shared_ptr<Staff>>& staff,
                               std::deque<std::function<void(std::shared_ptr<Staff>)>>& jobs, float seconds) {
    for (const std::shared_ptr<Staff>& member : staff) {
        if (!member) continue;
        member->Update(seconds);
        if (member->IsWalking() || member->IsReserved() || jobs.empty()) continue;
        std::function<void(std::shared_ptr<Staff>)> job = std::move(jobs.front());
        jobs.pop_front();
        if (job) job(member);
    }
}

// Goes through a shuffled copy of the list (LarkRand) and, for the first
// member that is neither walking nor reserved, reserves it and calls the
// callback with it (its result is not used). False, calling nothing, when
// none is free or the callback is empty.
template <class Staff>
bool ClaimFreeStaff(const std::vector<std::shared_ptr<Staff>>& staff,
                    const std::function<bool(std::shared_ptr<Staff>)>& callback) {
    std::vector<std::shared_ptr<Staff>> shuffled = staff;
    for (size_t i = shuffled.size(); i > 1; --i) {
        const size_t other = static_cast<size_t>(LarkRand()) % i;
        std::swap(shuffled[i - 1], shuffled[other]);
    }
    for (const std::shared_ptr<Staff>& member : shuffled) {
        if (!member || member->IsWalking() || member->IsReserved()) continue;
        if (!callback) return false;
        member->SetReserved(true);
        callback(member);
        return true;
    }
    return false;
}
