#pragma once

#include "base/Log.h"
#include "base/RefPtr.h"
#include "data/CarInfoConfig.h"
#include "node/Label.h"
#include "node/Node.h"
#include "scenefile/SceneBindings.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

struct CarInfo_DB;

/// The six properties a player upgrades, as the garage screens show them: the code, the
/// word their bound members are named with ("m_pEngineProgress", "m_pGravityScaleLabel")
/// and, through the code, the analytics name (`carPropertyInfo(property).name`).
struct UpgradeProperty
{
    CarProperty property;
    const char* memberWord;

    int code() const { return carPropertyCode(property); }
    const char* analyticsName() const { return carPropertyInfo(property).name; }
};

inline constexpr std::array<UpgradeProperty, kUpgradablePropertyCount> kUpgradeProperties = {{
    {CarProperty::Power, "Power"},
    {CarProperty::Engine, "Engine"},
    {CarProperty::Suspension, "Suspension"},
    {CarProperty::Tire, "Tire"},
    {CarProperty::MidAir, "Rotation"},
    {CarProperty::GravityScale, "GravityScale"},
}};

/// The bars are drawn on a scale of 100 levels: points per 100 levels.
inline constexpr float kDetailBarPoints = 277.0f;
inline constexpr float kBoothBarPoints = 142.0f;

/// Sets a bar picture (anchored at its left end) to `level` × `pointsPer100` / 100 points wide.
void setBarWidth(eng::Node* bar, int level, float pointsPer100);
/// "%d/%d".
std::string levelText(int level, int maxLevel);
/// The upgrade label of a car: (levels above the minima) / (room between minima and maxima),
/// over the six properties.
std::string upgradeProgressText(const CarInfo_Config& config, const CarInfo_DB& car);
/// What the player gets for selling a car: half of (catalogue price + upgrade money), in coins.
int sellPrice(const CarInfo_Config& config, const CarInfo_DB& car);
/// The first `star` children of `container` shown, the others hidden.
void showStars(eng::Node* container, int star);

/// One kind of node every property row has, bound as "m_p" + member word + `suffix`
/// (for example suffix "Progress" binds "m_pEngineProgress", "m_pTireProgress", ...).
/// `codes` is a mask of the property codes that have it (all six by default).
template <class Row> class RowMember
{
public:
    static constexpr unsigned kAllCodes = (1u << kUpgradablePropertyCount) - 1u;

    /// `member` may be one of a base of `Row` (a row that extends another's members).
    template <class T, class Base>
    requires std::is_base_of_v<eng::Node, T> && std::is_base_of_v<Base, Row>
    RowMember(const char* suffix, eng::RefPtr<T> Base::*member, unsigned codes = kAllCodes)
        : m_suffix(suffix), m_codes(codes), m_assign(
                                                [member](Row& row, eng::Node* node)
                                                {
                                                    T* typed = dynamic_cast<T*>(node);
                                                    if (typed)
                                                    {
                                                        (row.*member).reset(typed);
                                                    }
                                                    return typed != nullptr;
                                                })
    {
    }

    const char* suffix() const { return m_suffix; }
    bool appliesTo(int code) const { return (m_codes & (1u << code)) != 0; }
    bool assign(Row& row, eng::Node* node) const { return m_assign(row, node); }

private:
    const char* m_suffix;
    unsigned m_codes;
    std::function<bool(Row&, eng::Node*)> m_assign;
};

/// A property's row on the screens that show one car (shop, garage, drawn car): its level
/// label, its bars (background and frame to the maximum, the filled part to the level) and the
/// node holding its texts. A row whose property cannot be upgraded goes from the screen.
struct DetailBarRow
{
    eng::RefPtr<eng::Node> m_pProgressBG;
    eng::RefPtr<eng::Node> m_pProgress;
    eng::RefPtr<eng::Node> m_pProgressFront;
    eng::RefPtr<eng::Label> m_pLabel;
    eng::RefPtr<eng::Node> m_pInfoNode;

    /// The bar members, for `Row` (this row or one that extends it).
    template <class Row> static std::vector<RowMember<Row>> barMembers()
    {
        return {
            {"ProgressBG", &DetailBarRow::m_pProgressBG},       {"Progress", &DetailBarRow::m_pProgress},
            {"ProgressFront", &DetailBarRow::m_pProgressFront}, {"Label", &DetailBarRow::m_pLabel},
            {"InfoNode", &DetailBarRow::m_pInfoNode},
        };
    }
    static const std::vector<RowMember<DetailBarRow>>& members();

    /// "level/maximum" in the label and the bars drawn at `kDetailBarPoints`.
    void show(int level, int maximum) const;
    /// Takes the texts and the bars off the screen for good (the members let go of them);
    /// the bars go too where the layout keeps them outside the texts' node.
    void remove();
};

/// One row per upgradable property (indexed by code), bound from a scene file through
/// `Row::members()`, the list of `RowMember<Row>`.
template <class Row> class PropertyRows
{
public:
    Row& operator[](int code) { return m_rows[static_cast<size_t>(code)]; }
    const Row& operator[](int code) const { return m_rows[static_cast<size_t>(code)]; }

    /// Takes `node` when `name` is one of the rows' member names; true then (a node of the
    /// wrong type is logged and left out).
    bool assign(const std::string& name, eng::Node* node)
    {
        for (const UpgradeProperty& property : kUpgradeProperties)
        {
            for (const RowMember<Row>& member : Row::members())
            {
                if (!member.appliesTo(property.code()) || name != memberName(property, member))
                {
                    continue;
                }
                if (!node || !member.assign(m_rows[static_cast<size_t>(property.code())], node))
                {
                    eng::log("Assertion failed: member %s receives no node of its type; it stays null",
                             name.c_str());
                }
                return true;
            }
        }
        return false;
    }

    /// Every member name of the rows.
    static std::vector<std::string> names()
    {
        std::vector<std::string> result;
        for (const UpgradeProperty& property : kUpgradeProperties)
        {
            for (const RowMember<Row>& member : Row::members())
            {
                if (member.appliesTo(property.code()))
                {
                    result.push_back(memberName(property, member));
                }
            }
        }
        return result;
    }

private:
    static std::string memberName(const UpgradeProperty& property, const RowMember<Row>& member)
    {
        return std::string("m_p") + property.memberWord + member.suffix();
    }

    std::array<Row, kUpgradablePropertyCount> m_rows;
};

/// The rows of a car not owned yet, from its catalogue ranges: each from its minimum to its
/// maximum, and gone where the two are the same.
void showCatalogueRanges(PropertyRows<DetailBarRow>& rows, const CarInfo_Config& config);

/// The member hook of a screen whose scene file binds property rows (`Owner::m_rows`, a
/// `PropertyRows`) besides the members of its table: the rows take their names first.
template <class Owner> class BoundRowMembers : public eng::BoundMembers<Owner>
{
public:
    bool onAssignCCBMemberVariable(eng::Ref* target, const std::string& memberName, eng::Node* node) override
    {
        Owner* owner = static_cast<Owner*>(this);
        if (target == static_cast<eng::Ref*>(owner) && owner->m_rows.assign(memberName, node))
        {
            return true;
        }
        return eng::BoundMembers<Owner>::onAssignCCBMemberVariable(target, memberName, node);
    }
    std::vector<std::string> getExpectedMemberNames() const override
    {
        std::vector<std::string> names = Owner::sceneMembers().names();
        const std::vector<std::string> rowNames = decltype(Owner::m_rows)::names();
        names.insert(names.end(), rowNames.begin(), rowNames.end());
        return names;
    }
};
