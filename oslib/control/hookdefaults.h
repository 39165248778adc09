// Hook tables that tests or embedding programs may replace in part: every hook left null in a given
// table stands for the system's own.
#ifndef TSN_OSLIB_HOOKDEFAULTS_H
#define TSN_OSLIB_HOOKDEFAULTS_H

namespace tsn::os {

// The table to use: system when given is null, else given with each of the listed hooks that it
// leaves null taken from system.
template <typename Hooks, typename... Members>
Hooks withSystemDefaults(const Hooks *given, const Hooks &system, Members... hooks)
{
    if (!given)
        return system;
    Hooks filled = *given;
    ((filled.*hooks = filled.*hooks ? filled.*hooks : system.*hooks), ...);
    return filled;
}

} // namespace tsn::os

#endif // TSN_OSLIB_HOOKDEFAULTS_H
