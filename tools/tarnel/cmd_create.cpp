#include "tarnel.h"

#include <cstdio>
#include <map>
#include <memory>

namespace {

struct CreateOptions {
    std::string library;
    std::string name;
    int kind = -1;
    std::string primary;
};

const std::map<std::string, int> kKindNames = {
    {"vhdl-ams-entity", KOV_UNIT_VHDL_AMS_ENTITY},
    {"vhdl-ams-arch", KOV_UNIT_VHDL_AMS_ARCH},
    {"vhdl-ams-config", KOV_UNIT_VHDL_AMS_CONFIG},
    {"vhdl-ams-package", KOV_UNIT_VHDL_AMS_PACKAGE},
    {"vhdl-ams-pkg-body", KOV_UNIT_VHDL_AMS_PKG_BODY},
    {"vlog-ams-module", KOV_UNIT_VLOG_AMS_MODULE},
    {"vlog-ams-config", KOV_UNIT_VLOG_AMS_CONFIG},
    {"vlog-ams-connect-spec", KOV_UNIT_VLOG_AMS_CONNECT_SPEC},
    {"vlog-ams-connectmodule", KOV_UNIT_VLOG_AMS_CONNECTMODULE},
    {"spice", KOV_UNIT_SPICE_DU},
    {"external", KOV_UNIT_EXTERNAL_DU},
};

void runCreate(Tool &tool, const CreateOptions &opt) {
    tool.begin();
    LibInfo *lib = openLibrary(tool, opt.library);
    if (!lib) return;
    DesignUnit *unit;
    if (opt.primary.empty()) {
        unit = kov_LibCreatePrimaryDesignUnit(lib, opt.name.c_str(), opt.kind);
    } else {
        DesignUnit *primary = findUnit(tool, lib, opt.library, opt.primary, "");
        if (!primary) return;
        unit = kov_LibCreateSecondaryDesignUnit(primary, opt.name.c_str(), opt.kind);
    }
    // Nothing is written when the create was refused, so the library on disk is unchanged.
    if (!unit) {
        const char *role = opt.primary.empty() ? "primary" : "secondary";
        if (opt.primary.empty() && opt.name.empty())
            tool.fail(TARNEL_FAILED, "cannot create a primary unit without a name");
        else if (opt.name.find_first_of("\r\n") != std::string::npos)
            tool.fail(TARNEL_FAILED, "cannot create '%s': the name holds a line break",
                      opt.name.c_str());
        else if (opt.kind == KOV_UNIT_NO_KIND)
            tool.fail(TARNEL_FAILED, "cannot create '%s': kind 36 stands for no unit kind",
                      opt.name.c_str());
        else
            tool.fail(TARNEL_FAILED,
                      "cannot create '%s': kind %d is not made as a %s unit (primary: "
                      "vhdl-ams-entity, vhdl-ams-config, vhdl-ams-package, vhdl-ams-pkg-body, "
                      "vlog-ams-module, vlog-ams-config, spice; secondary: vhdl-ams-arch, spice)",
                      opt.name.c_str(), opt.kind, role);
        return;
    }
    if (closeLibrary(tool, lib, opt.library))
        std::printf("created %s in %s\n", opt.name.c_str(), opt.library.c_str());
}

}  // namespace

void addCreateCommand(CLI::App &app, Tool &tool) {
    auto opt = std::make_shared<CreateOptions>();
    CLI::App *cmd = app.add_subcommand(
        "create", "Create a mixed-signal, Spice or external unit (replacing one of that name)");
    cmd->add_option("LIB", opt->library, "Library name")->required();
    cmd->add_option("NAME", opt->name, "Name of the new unit")->required();
    cmd->add_option("--kind", opt->kind, "Unit kind: a name or its code")
        ->required()
        ->transform(CLI::CheckedTransformer(kKindNames, CLI::ignore_case) | CLI::Range(0, 1023));
    cmd->add_option("--of", opt->primary, "Make a secondary unit of this primary unit");
    cmd->callback([&tool, opt] { runCreate(tool, *opt); });
}
