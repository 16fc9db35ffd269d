/*
 * Builds the query address of a submission to one of the built-in engines from the site record.
 * Values form-encodes the record's fields once. pathAndQuery picks the engine's path and parameter
 * list by exact name, and query joins the parameters. builtinAction first checks the name against
 * kBuiltinEngines, then puts the engine's submit endpoint before the path. A name that is not
 * built-in, or a built-in name with no template in pathAndQuery, gives no address.
 */
#include "core/submit/builtin.h"

#include "core/base/engine_names.h"
#include "core/base/settings.h"
#include "core/site/site_record.h"
#include "core/submit/form_encoding.h"
#include "core/submit/request.h"

#include <initializer_list>

namespace veltrop {

using namespace engine_names;

namespace {

// One query parameter: a fixed text, followed by an inserted value when there is one.
struct Param {
    // Holds either a parameter name with its "=", or a whole fixed pair such as "nh=10".
    std::string_view fixed;
    // Already encoded when set from Values; it is empty for fixed pairs.
    std::string value;
};

// Parameters are joined with "&" in the order given, with none before the first. {"url=", "x"}
// followed by {"Depth=0", {}} gives "url=x&Depth=0", and an empty value leaves "url=" as it is.
std::string query(std::initializer_list<Param> params) {
    std::string out;
    for (const auto& p : params) {
        if (!out.empty())
            out += '&';
        out += p.fixed;
        out += p.value;
    }
    return out;
}

// The values a template inserts, each ready for the query.
struct Values {
    std::string url, title, name, email, company, city, state, country, phone, fax;
    // Only keywords 1 to 4 are used. An empty one still gets its "+", so "a", "", "c", "d" give
    // "a++c+d".
    std::string keywords;    // keywords 1 to 4, each encoded, joined by "+"
    std::string description; // the joined description with its default
    std::string category;    // as written in the definition file

    // Every field is encoded here, once, and the templates paste it in unchanged. The category is
    // copied as passed, without formEncode.
    Values(const SiteRecord& site, std::string_view categoryValue)
        : url(formEncode(site.fullUrl)), title(formEncode(site.title)), name(formEncode(site.name)),
          email(formEncode(site.email)), company(formEncode(site.company)),
          city(formEncode(site.city)), state(formEncode(site.state)),
          country(formEncode(site.country)), phone(formEncode(site.phone)),
          fax(formEncode(site.fax)),
          description(formEncode(descriptionOrDefault(site.joinedDescription()))),
          category(categoryValue) {
        for (std::size_t i = 0; i < 4; ++i) {
            if (i > 0)
                keywords += '+';
            keywords += formEncode(site.keys[i]);
        }
    }
};

// Path and query of each built-in engine; nothing for other names. Names are compared
// in this order, exactly.
std::optional<std::string> pathAndQuery(std::string_view engine, const Values& v,
                                        const Endpoints& endpoints) {
    // A template is the path, "?" and the joined query; the path starts with "/", since
    // builtinAction appends it directly to the endpoint.
    auto at = [](const std::string& path, std::initializer_list<Param> params) {
        return path + "?" + query(params);
    };
    if (engine == kInfoseek)
        return at("/AddURL/addurl", {{"sv=IS", {}},
                                     {"lk=ip-noframes", {}},
                                     {"nh=10", {}},
                                     {"url=", v.url},
                                     {"CAT=Add%2FUpdate+URL", {}},
                                     {"pg=URL.html", {}}});
    if (engine == kMetaData)
        return at("/cgi-bin/RDU/Harvest/admin.cgi",
                  {{"url=", v.url}, {"node=Rootnodes", {}}, {"Depth=0", {}}, {"max_url=1", {}}});
    // The three Lycos names share one template.
    if (engine == kLycosUk || engine == kLycosGermany || engine == kLycos)
        return at("/cgi-bin/spider_now.pl", {{"query=", v.url}, {"email=", v.email}});
    if (engine == kLycosSweden)
        return at("/cgi-bin/urlSave", {{"url=", v.url}});
    if (engine == kIntersearch)
        return at("/cgi-bin/add", {{"u=", v.url}});
    // The second path segment comes from endpoints.infospaceFormValue, not from the record.
    if (engine == kInfospace)
        return at("/_1_" + endpoints.infospaceFormValue + "__info/homepage",
                  {{"type=biz", {}},
                   {"title=", v.title},
                   {"url=", v.url},
                   {"keywords=", v.keywords},
                   {"org=", v.company},
                   {"city=", v.city},
                   {"state=", v.state},
                   {"country=", v.country},
                   {"name=", v.name},
                   {"email=", v.email},
                   {"phone=", v.phone},
                   {"fax=", v.fax},
                   {"descrip=", v.description},
                   {"arbooos=1", {}}});
    if (engine == kHotBot)
        return at("/addurl2.html", {{"newurl=", v.url}, {"email=", v.email}});
    if (engine == kFireball)
        return at("/register-fireball.fcg", {{"url=", v.url}, {"action=register", {}}});
    if (engine == kEule)
        return at("/cgi-bin/addurl.exe", {{"URL=", v.url}});
    if (engine == kScrubTheWeb)
        return at("/cgi-bin/addurl.cgi", {{"action=Add+Listing", {}},
                                          {"Title=", v.title},
                                          {"Email=", v.email},
                                          {"URL=", v.url},
                                          {"cat=", v.category},
                                          {"Description=", v.description},
                                          {"Keywords=", v.keywords}});
    if (engine == kNorthernLight)
        return at("/cgi-bin/urlsubmit.pl", {{"page=", v.url},
                                            {"contact=", v.name},
                                            {"email=", v.email},
                                            {"sb.x=37", {}},
                                            {"sb.y=9", {}}});
    if (engine == kAustronaut)
        return at("/cgi-bin/url.pl", {{"url=", v.url}});
    if (engine == kAriana)
        return at("/abin/addurl.pl", {{"url=", v.url}});
    // As with Infospace, the first path segment comes from the endpoints (anzwersFormValue).
    if (engine == kAnzwers)
        return at("/" + endpoints.anzwersFormValue + "/addurl.html",
                  {{"newurl=", v.url}, {"email=", v.email}, {"Send=Send", {}}});
    if (engine == kEuroSeekLinks)
        return at("/page", {{"page=addurl2", {}},
                            {"ifl=uk", {}},
                            {"urlen=", v.url},
                            {"name=", v.name},
                            {"email=", v.email},
                            {"sitename=", v.title},
                            {"desc=", v.description},
                            {"cat=", v.category},
                            {"country=", v.country}});
    if (engine == kAltaVista)
        return at("/cgi-bin/newurl", {{"ad=1", {}}, {"q=", v.url}});
    // Any name without a template above ends here, including a name in kBuiltinEngines, and
    // builtinAction then returns nothing.
    return std::nullopt;
}

} // namespace

std::optional<std::string> builtinAction(std::string_view engine, const SiteRecord& site,
                                         std::string_view categoryValue,
                                         const Endpoints& endpoints) {
    bool builtin = false;
    // A linear scan of the built-in names; only an exact, case-sensitive match passes.
    for (auto name : kBuiltinEngines)
        builtin = builtin || name == engine;
    if (!builtin)
        return std::nullopt;
    // The record is encoded only after the name check, so an unknown engine costs no encoding.
    const Values values(site, categoryValue);
    auto tail = pathAndQuery(engine, values, endpoints);
    if (!tail)
        return std::nullopt;
    // The endpoint looked up by the engine's name and the path with its query are joined with
    // nothing between them; the tail brings its own leading "/".
    return endpoints.submitEndpoint(std::string(engine)) + *tail;
}

} // namespace veltrop
