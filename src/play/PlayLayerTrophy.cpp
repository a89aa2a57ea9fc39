// PlayLayer, the trophies: which one the round earned, and its pop-up.
#include "play/PlayLayer.h"

#include "engine/resource/SpriteFrameCache.h"
#include "engine/scene/LabelTTF.h"
#include "play/PlayLayerShared.h"
#include "trophy/ArchiveData.h"

// ---------------------------------------------------------------------------------------------
// trophies

void PlayLayer::askTrophy()
{
    // NOTE: the flags of this round's copy count as earned too: when saving the book failed,
    // the stored book would name the trophy just shown once more.
    const int id = ArchiveData::getInstance()->GetArchive(m_totalScore, m_score.playCount, m_score.cleanKillCount,
                                                          m_score.escapeCount, getMode(), m_score.archive);
    // An id outside 0 to kArchiveCount - 1 means there is no further trophy to give. The same test
    // keeps the id in range for the write to m_score.archive below.
    if (id < 0 || id >= kArchiveCount) {
        // While a trophy jingle is pending the music is left as it is, so the two do not play over
        // each other.
        if (!m_trophyJinglePending) audio()->resumeBackgroundMusic();
        m_roundState = RoundState::TrophiesDone;
        return;
    }
    // showTrophyPopup() reads the trophy to show from m_trophyId, so it must be set before the
    // pop-up is opened.
    m_trophyId = id;
    // Set before saveData() is called. The next askTrophy() also hands these flags to
    // GetArchive().
    m_score.archive[id] = 1;
    saveData();
    m_awardedThisRound.push_back(id);
    // Each call awards at most one trophy; a round that earned several needs a further call for
    // each, until one ends in TrophiesDone.
    m_roundState = RoundState::TrophyFound;
}

// Serves both the first trophy and those after it. If the panel is already up, the picture and
// texts are swapped in place; otherwise all parts are faded in together.
void PlayLayer::showTrophyPopup()
{
    const float s = m_dpiScale;
    // A negative id means there is no earlier jingle to stop.
    if (m_trophySoundId >= 0) audio()->stopEffect(static_cast<unsigned>(m_trophySoundId));
    audio()->preloadEffect(kSndArchive);
    m_trophySoundId = static_cast<int>(audio()->playEffect(kSndArchive));

    // The new picture takes the same tag, so the old one has to go first or lookups by tag could
    // still find it.
    if (getChildByTag(kTagTrophyPicture)) removeChildByTag(kTagTrophyPicture, true);

    Node* panel = getChildByTag(kTagTrophyPanel);
    const bool panelVisible = panel && panel->isVisible();
    if (ArchiveData::_ArchiveInfo* info = ArchiveData::getInstance()->GetInfo(m_trophyId)) {
        Ptr<Sprite> picture = makeSprite(info->image.c_str());
        picture->setPosition(160, 270);
        picture->setScale(1.25f * s);
        // With the panel up the picture shows at once; otherwise it stays hidden until the fade
        // below.
        picture->setVisible(panelVisible);
        addChild(picture, kTagTrophyPicture, kTagTrophyPicture);
        if (auto* name = dynamic_cast<engine::LabelTTF*>(getChildByTag(kTagTrophyName))) name->setString(info->name);
        if (auto* text = dynamic_cast<engine::LabelTTF*>(getChildByTag(kTagTrophyText)))
            text->setString(info->condition);
    }

    if (!panelVisible) {
        for (int tag : {kTagTrophyPanel, kTagTrophyDimmer, kTagTrophyOk, kTagTrophyPicture, kTagTrophyName,
                        kTagTrophyText}) {
            Node* n = getChildByTag(tag);
            if (!n) continue;
            // Opacity drops to 0 before the node becomes visible, so it cannot flash up fully
            // drawn ahead of the fade.
            n->setOpacity(0);
            n->setVisible(true);
            n->runAction(FadeIn::create(0.5f));
        }
    }
}
