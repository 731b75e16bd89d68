// fxhost validate, the child side: one group in this process.
#include "Validate.h"
#include "ValidateHost.h"


namespace fxhost {

int RunValidateGroup(const std::string& pluginPath, int group, int level, uint64_t seed, const std::string& resultsPath,
                     long maxBuilds) {
    validate::Recorder recorder;
    if (!recorder.Open(resultsPath)) return 2;
    using Run = void (*)(validate::Harness&);
    static const Run runs[kValidateGroups] = {
        validate::RunRegistration, validate::RunLifecycle, validate::RunHostState, validate::RunParameters,
        validate::RunCallOrder,    validate::RunSizes,     validate::RunContexts,  validate::RunFaults,
        validate::RunSoak,         validate::RunFuzz};
    {
        // Each group draws its own numbers from the run's seed.
        validate::Harness harness(recorder, level, validate::Rng::Mix(seed) ^ uint64_t(group));
        harness.maxBuilds = maxBuilds;
        if (harness.Open(pluginPath, group != 1)) runs[group - 1](harness);
    }
    // Failed checks are in the results; the exit status only tells that the
    // group ran to its end.
    return 0;
}

}  // namespace fxhost
