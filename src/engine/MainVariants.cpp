/*
 * Keeps up to 16 switches and a list of compiled forms, each keyed by a bit mask over the
 * switches. A key's set bits pick the switches held constant in its form, and Release frees every
 * listed program.
 */
#include "MainVariants.h"

void MainVariants::SetSwitches(std::vector<Switch> list) {
    // The cap keeps every switch index within the key: 16 switches use bits 0 to 15.
    if (list.size() > 16) list.resize(16);
    switches = std::move(list);
}

std::vector<MainVariants::Switch> MainVariants::Constants(uint32_t key) const {
    std::vector<Switch> constants;
    // Bit k of the key holds switch k, so key 0b101 gives switches 0 and 2, in switch order.
    for (size_t k = 0; k < switches.size(); ++k)
        if ((key >> k) & 1u) constants.push_back(switches[k]);
    return constants;
}

ffglex::ShaderProgram* MainVariants::Build(uint32_t key, const std::string& vertexText,
                                           const std::string& fragmentText) {
    // Room first: once its program exists the form must reach the list,
    // where Release finds it, without an allocation that could throw.
    variants.reserve(variants.size() + 1);
    variants.emplace_back();
    Variant& variant = variants.back();
    variant.key = key;
    // The entry counts as failed until Compile succeeds, so an exception leaves it outside
    // BuiltCount.
    variant.failed = true;
    variant.program = std::make_unique<ffglex::ShaderProgram>();
    variant.failed = !variant.program->Compile(vertexText, fragmentText);
    return variant.failed ? nullptr : variant.program.get();
}

int MainVariants::BuiltCount() const {
    int built = 0;
    for (const Variant& v : variants) built += v.failed ? 0 : 1;
    return built;
}

void MainVariants::Release() {
    for (Variant& v : variants)
        if (v.program) v.program->Release();
    variants.clear();
}
