#include "tarnel.h"

#include <cstdio>
#include <memory>

namespace {

struct InfoOptions {
    std::string library;
    std::string unit;
    bool json = false;
};

void runInfo(Tool &tool, const InfoOptions &opt) {
    tool.begin();
    if (opt.json) jsonBegin();
    LibInfoData *data = nullptr;
    switch (kov_GetLibInfoData(opt.library.c_str(), opt.unit.c_str(), &data)) {
        case 0:
            break;
        case 1:
            tool.fail(TARNEL_FAILED, "unit '%s' not found in library '%s'%s", opt.unit.c_str(),
                      opt.library.c_str(), shortNameHint(opt.library.c_str(), opt.unit).c_str());
            return;
        default:
            tool.fail(TARNEL_FAILED,
                      "library '%s' not found: it does not resolve to a directory holding a "
                      "readable _info file",
                      opt.library.c_str());
            return;
    }
    if (opt.json) {
        nlohmann::json doc = describeJson(*data);
        doc["library"] = opt.library;
        doc["unit"] = opt.unit;
        jsonEmit(doc);
    } else {
        std::printf("%s\n", opt.unit.c_str());
        printDescription(*data, "    ");
    }
    kov_FreeLibInfoData(&data);
}

}  // namespace

void addInfoCommand(CLI::App &app, Tool &tool) {
    auto opt = std::make_shared<InfoOptions>();
    CLI::App *cmd = app.add_subcommand("info", "Describe one primary unit of a library");
    cmd->add_option("LIB", opt->library, "Library name")->required();
    cmd->add_option("UNIT", opt->unit, "Primary unit name")->required();
    addJsonFlag(cmd, opt->json);
    cmd->callback([&tool, opt] { runInfo(tool, *opt); });
}
