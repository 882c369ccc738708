// platform/cpu.h - the processor's interrupt flag.
// Owns: the flag and the lock that stands for "no interrupt routine runs now". A routine holds
// the lock while it runs, and a section of the program that disables interrupts holds it too.
// Every host now delivers the interrupts on the thread that runs the machine, so the lock is
// never contended; it keeps a machine safe for a host that would deliver them from another.
#pragma once

#include <atomic>
#include <mutex>

namespace show::platform {

class Cpu {
public:
    // cli: keeps interrupt routines out until the matching restoreInterrupts; nests.
    // Returns the previous state of the flag.
    bool disableInterrupts()
    {
        lock.lock();
        return interruptFlag.exchange(false, std::memory_order_acq_rel);
    }
    void restoreInterrupts(bool previous)
    {
        interruptFlag.store(previous, std::memory_order_release);
        lock.unlock();
    }
    // sti outside a disabled section.
    void enableInterrupts() { interruptFlag.store(true, std::memory_order_release); }
    bool interruptsEnabled() const { return interruptFlag.load(std::memory_order_acquire); }

    // Held by the machine while an interrupt routine runs.
    std::recursive_mutex& routineLock() { return lock; }

    // Saved state (core/state_visiting.h): the flag; the lock is free whenever a snapshot is
    // taken or put back.
    template <class Self, class V>
    static void visitState(Self& self, V& v)
    {
        v("interruptFlag", self.interruptFlag);
    }

private:
    std::recursive_mutex lock;
    std::atomic<bool> interruptFlag{false}; // HW: clear at reset until the program enables it
};

} // namespace show::platform
