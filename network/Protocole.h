#pragma once

// The words of the local network's messages, as they go on the wire, for both ends: the
// member, the leader side, the measurement sender, the parameter services, the leader's
// measurement and the leader stand-in. A message is an object whose first member is "type".

namespace brivane::reseau
{
/** Message types: lower case, hyphenated where they have two words. */
namespace types
{
// The member's.
inline constexpr const char* bonjour = "bonjour";
inline constexpr const char* parametres = "parametres";
inline constexpr const char* piste = "piste";
inline constexpr const char* mesures = "mesures";

// The leader's; the member also sends "ecoute-chef", for the request's status alone.
inline constexpr const char* bienvenue = "bienvenue";
inline constexpr const char* regler = "regler";
inline constexpr const char* ecouteChef = "ecoute-chef";
} // namespace types

/** Keys: lower camel case. A key shared by several messages is written once. */
namespace champs
{
inline constexpr const char* type = "type";

// "bonjour", "parametres" and "piste".
inline constexpr const char* id = "id";
inline constexpr const char* plugin = "plugin";
inline constexpr const char* role = "role";
inline constexpr const char* version = "version";
inline constexpr const char* piste = "piste";
inline constexpr const char* logiciel = "logiciel";
inline constexpr const char* parametres = "parametres";

// One parameter of the list ("id" above): its name, normalised value, real value, text and
// number of steps.
inline constexpr const char* nom = "nom";
inline constexpr const char* valeur = "valeur";
inline constexpr const char* brut = "brut";
inline constexpr const char* texte = "texte";
inline constexpr const char* pas = "pas";

// "mesures", and "ecoute-chef" for the status of the leader's request.
inline constexpr const char* entree = "entree";
inline constexpr const char* reduction = "reduction";
inline constexpr const char* reductionCrete = "reductionCrete";
inline constexpr const char* ouvert = "ouvert";
inline constexpr const char* ecouteChef = "ecouteChef";

// "regler": the parameter's ID, then "brut" or "valeur" above.
inline constexpr const char* parametre = "parametre";

// The leader's "ecoute-chef": the request's number and the leader's word for the track's kind.
inline constexpr const char* n = "n";
inline constexpr const char* instrument = "instrument";

// The request's status ("n" above).
inline constexpr const char* fini = "fini";
inline constexpr const char* erreur = "erreur";
inline constexpr const char* resultat = "resultat";
inline constexpr const char* phase = "phase";
inline constexpr const char* progression = "progression";

// The measurement's reply under "resultat": "erreur" alone on a refusal, else these after
// "instrument", the proposed settings under "reglages" by parameter ID.
inline constexpr const char* batterie = "batterie";
inline constexpr const char* bruit = "bruit";
inline constexpr const char* utile = "utile";
inline constexpr const char* seuil = "seuil";
inline constexpr const char* ouvertBruit = "ouvertBruit";
inline constexpr const char* coupeUtile = "coupeUtile";
inline constexpr const char* reglages = "reglages";
inline constexpr const char* resume = "resume";
} // namespace champs

/** The values of the status's "phase" while the measurement has not ended. */
namespace phases
{
inline constexpr const char* ecoute = "ecoute";
inline constexpr const char* calcul = "calcul";
} // namespace phases
} // namespace brivane::reseau
