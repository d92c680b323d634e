#include "tarnel.h"

#include <cstdio>

namespace {

const char *orDash(const char *text) {
    return text ? text : "-";
}

}  // namespace

const char *infoKindName(int kind) {
    switch (kind) {
        case KOV_INFO_ENTITY:
            return "entity";
        case KOV_INFO_CONFIG:
            return "configuration";
        case KOV_INFO_MODULE:
            return "module";
        case KOV_INFO_PACKAGE:
            return "package";
        case KOV_INFO_SC_MODULE:
            return "systemc-module";
        case KOV_INFO_UDP:
            return "udp";
        case KOV_INFO_VL_CONFIG:
            return "verilog-configuration";
        default:
            return "other";
    }
}

void printDescription(const LibInfoData &data, const char *indent) {
    std::printf("%skind         %s\n", indent, infoKindName(data.kind));
    std::printf("%sversion      %s\n", indent, orDash(data.version));
    std::printf("%soptions      %s\n", indent, orDash(data.options));
    std::printf("%ssource       %s\n", indent, orDash(data.source));
    std::printf("%ssource time  %s\n", indent, orDash(data.sourceTime));
    for (const LibInfoSecondary *sec = data.secondaries; sec; sec = sec->next)
        std::printf("%ssecondary    %s (version %s, source time %s)\n", indent, orDash(sec->name),
                    orDash(sec->version), orDash(sec->sourceTime));
}

nlohmann::json describeJson(const LibInfoData &data) {
    nlohmann::json secondaries = nlohmann::json::array();
    for (const LibInfoSecondary *sec = data.secondaries; sec; sec = sec->next)
        secondaries.push_back({{"name", jsonText(sec->name)},
                               {"version", jsonText(sec->version)},
                               {"sourceTime", jsonText(sec->sourceTime)}});
    return {{"kind", infoKindName(data.kind)},   {"kindCode", data.kind},
            {"version", jsonText(data.version)}, {"options", jsonText(data.options)},
            {"source", jsonText(data.source)},   {"sourceTime", jsonText(data.sourceTime)},
            {"secondaries", secondaries}};
}
