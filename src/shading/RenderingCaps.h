// RenderingCaps: the capability profile of a renderer: 49 integer capabilities that the back
// end reads from its driver, the texts that name the hardware and the driver, and the
// acceleration level derived from the capabilities. A table of known graphics cards
// ("cards.lua", found through the search directories) can cap the level, forbid
// antialiasing or ask for software vertex processing, and "editingcontext.lua" marks the
// process as an editing context. Every part of the engine that chooses between programmable
// and fixed-function drawing asks the profile (IsAtLeastPartial and its siblings).
//
// The back end sets the capabilities one by one, then calls Fill once: it computes the
// level, reads the two scripts, logs the report and locks the profile; afterwards Fill and
// SetCapability refuse. A capability that was never set reads -1; every test counts a
// capability as present when it is above 0.
//
// "cards.lua" returns a table of rows and a boolean that switches the table on. A row is
// {vendor key, renderer key, acceleration limit, antialiasing allowed [, software vertex
// processing [, card value]]}; the keys are matched lower-cased as substrings of the
// (lower-case) vendor and renderer texts, a renderer key starting with "~" must not occur,
// and rows are tried in the order of their vendor keys (equal keys in file order). The first
// matching row applies.
#pragma once

#include <map>
#include <string>

namespace QOR {

// Acceleration levels, also constants of QOR.Renderer.
enum AccelerationType : int {
    AT_UNKNOWN = 0,
    AT_NONE = 1,
    AT_BASIC = 2,
    AT_MINIMAL = 3,
    AT_PARTIAL = 4,
    AT_FULL = 5,
    AT_FULL_HDR = 6,
    AT_FULL_HDR_MS = 7,
    AT_QUANTITY = 8
};

// Capability ids, in the alphabetical order of their names.
enum CapabilityType : int {
    CT_ANISO = 0,
    CT_AUTOMIPMAPS,
    CT_CLAMPBORDER,
    CT_CLIPPLANES,
    CT_COPYTOSYSMEM,
    CT_COPYTOVIDMEM,
    CT_CUBEMAPS,
    CT_CUBEMIPMAPS,
    CT_DEPTHBIAS,
    CT_DYNTEXTURES,
    CT_EDITINGCONTEXT,
    CT_FF_TEXTURES,
    CT_LIGHTS,
    CT_LINEAA,
    CT_LINEBLEND,
    CT_LINEZ,
    CT_MAGANISO,
    CT_MANAGERES,
    CT_MAXPRIMITIVECOUNT,
    CT_MAXVERTEXINDEX,
    CT_MIPMAPS,
    CT_MULTISAMPLE_MAX,
    CT_MULTISAMPLE_2X,
    CT_MULTISAMPLE_4X,
    CT_MULTISAMPLE_6X,
    CT_MULTISAMPLE_8X,
    CT_OFFSCREEN,
    CT_OFFSCREENMS,
    CT_PIXELSHADING,
    CT_PP_ALPHATEST,
    CT_PP_FPSHADOW,
    CT_PP_IMAGES,
    CT_PP_PSEXTENDED,
    CT_PP_TEXCOORDS,
    CT_PP_VSEXTENDED,
    CT_PROJTEXTURES,
    CT_SEPSPEC,
    CT_STENCIL,
    CT_TEXALPHA,
    CT_TEXDEPTH,
    CT_TEXFLOAT,
    CT_TEXHEIGHT,
    CT_TEXLUMINANCE,
    CT_TEXNPOT,
    CT_TEXRECT,
    CT_TEXWIDTH,
    CT_VERTEXSHADING,
    CT_VRAM,
    CT_WRAPUV,
    CT_QUANTITY
};

class RenderingCaps {
public:
    // One row of "cards.lua".
    struct CardRow {
        std::string VendorKey;
        std::string RendererKey;
        int AccelerationLimit = 0;
        bool Antialias = false;
        bool SoftwareVertexProcessing = false;
        int CardValue = 3;
    };

    explicit RenderingCaps(int apiKind);
    virtual ~RenderingCaps();
    RenderingCaps(const RenderingCaps&) = delete;
    RenderingCaps& operator=(const RenderingCaps&) = delete;

    // False, nothing changed, once the profile is locked (or for an id outside 0..48).
    bool SetCapability(int type, int value);
    // The stored value; -1 when never set or outside 0..48.
    int GetCapability(int type) const;

    // Computes the level, reads "editingcontext.lua" and "cards.lua", stores the texts and
    // the video memory, logs the report and locks the profile. False, nothing changed, when
    // locked already.
    bool Fill(const std::string& vendor, const std::string& renderer, int vramMegabytes,
              const std::string& driver, const std::string& version);

    // The pure level when pure is set or there is no limit, else the smaller of the level
    // and the limit.
    AccelerationType GetAcceleration(bool pure) const;
    // Display name of the effective level.
    const char* GetAccelerationName() const;
    // CT_MULTISAMPLE_MAX, capped by a card row unless pure.
    int GetAntialiasing(bool pure) const;
    bool UseSoftwareVertexProcessing() const { return m_softwareVertexProcessing; }
    // Effective level above Basic (above Partial in an editing context).
    bool IsSufficient() const;
    bool IsAtLeastPartial() const { return GetAcceleration(false) > AT_MINIMAL; }
    bool IsAtLeastFull() const { return GetAcceleration(false) > AT_PARTIAL; }
    bool IsAtLeastFullHDR() const { return GetAcceleration(false) > AT_FULL; }
    bool IsEqualTo(const RenderingCaps& other) const;
    bool IsAtLeast(const RenderingCaps& other) const;
    bool IsLocked() const { return m_locked; }

    int GetApiKind() const { return m_apiKind; }
    int GetAccelerationLimit() const { return m_accelerationLimit; }
    int GetAntialiasLimit() const { return m_antialiasLimit; }
    int GetCardValue() const { return m_cardValue; }
    const std::string& GetVendorText() const { return m_vendorText; }
    const std::string& GetRendererText() const { return m_rendererText; }
    const std::string& GetDriverText() const { return m_driverText; }
    const std::string& GetVersionText() const { return m_versionText; }
    const std::multimap<std::string, CardRow>& GetCards() const { return m_cards; }

    // Display names of the levels ("Unknown" .. "Full HDR MS"; "Unknown" outside) and of
    // the capabilities ("CT_ANISO" ..; "" outside).
    static const char* GetAccelerationName(int level);
    static const char* GetCapabilityName(int type);
    // The report text that Fill logs.
    std::string Report() const;

private:
    // The level from the capabilities alone.
    AccelerationType ComputeLevel() const;
    // Runs a script found through the search directories in a fresh machine and reads its
    // results; whether it was found and ran.
    bool ReadEditingContext();
    void ReadCardFile();
    // Applies the first row that matches the texts.
    void ApplyCards(const std::string& vendor, const std::string& renderer);

    std::multimap<std::string, CardRow> m_cards;
    int m_apiKind;
    std::string m_vendorText = "unknown";
    std::string m_rendererText = "unknown";
    std::string m_driverText = "unknown";
    std::string m_versionText = "unknown";
    int m_acceleration = AT_UNKNOWN;
    int m_accelerationLimit = 0;
    int m_antialiasLimit = -1;
    bool m_softwareVertexProcessing = false;
    int m_cardValue = 3;
    bool m_locked = false;
    int m_capabilities[CT_QUANTITY];
};

}  // namespace QOR
