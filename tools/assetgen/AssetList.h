// The asset pack in one table: sheets and their frames, the sheets each screen has loaded, sounds, pictures, font, particles.
//
// The generator draws exactly what this table lists and the asset tests check the generated pack
// against it, so a name the game uses lives here and nowhere else in the tools.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace assetlist {

// How a frame is drawn; `text` and `style` refine it (see Art.cpp).
enum class Look {
    Dimmer,          // translucent black, stretched over the screen
    Button,          // rounded button with its caption; style = colour
    IconButton,      // square button: icon above a short caption; style = icon
    Tab,             // ranking tab; style 1 = selected, 0 = not
    Panel,           // rounded panel; text = heading and body lines separated by '\n'
    Word,            // outlined word art; style = colour
    TitleBackground, GalleryBackground, RankingBackground, HowtoPage, Splash,
    Mosquito,        // style = pose (MosquitoPose), frame number = step within the pose
    TitleMosquito,   // style 0 = sucking, 1 = flattened
    Stomach,         // the mosquito's filling belly
    Arm, HandPrint, Swelling, SlapHand, BigSlapHand, Fist, SmallHand, SmallFist, Flash,
    Badge,           // trophy picture; frame number = trophy index
    RankBadge,       // own-record rank; frame number = rank
    Cursor, NewMark, Stripe, MeRow, RankPlate, ScorePlate, NameField, Arrow, AdvertBand, RankChange,
    Star,            // particle texture
};

enum MosquitoPose { Walk, Fly, Suck, FeintLoop, Feint0, Feint1, Feint2, Happy, Die, Flat, Notice };

enum ButtonColour { Orange, Blue, Green, Grey, Red, Pink };

enum Icon { Speaker, Book, Cup, Bird, Line, Plus, Minus, House, Retry, Star };

// One frame, or a run of frames named by a printf pattern with the numbers first .. first+count-1.
struct Frame {
    std::string pattern;
    int first;
    int count;
    int width;   // pixels (the game runs at content scale 2: points = pixels / 2)
    int height;
    Look look;
    std::string text;
    int style;
    // Word art: the width in pixels the word is drawn within, centred (0: the frame's own width).
    int textWidth = 0;
};

struct Sheet {
    std::string plist;    // asset name of the property list
    std::string texture;  // asset name of its atlas
    std::vector<Frame> frames;
};

// The frame name of number `n` of a frame run.
inline std::string frameName(const Frame& f, int n)
{
    if (f.pattern.find('%') == std::string::npos) return f.pattern;
    char buf[128];
    std::snprintf(buf, sizeof buf, f.pattern.c_str(), n);
    return buf;
}

inline std::vector<std::string> frameNames(const Frame& f)
{
    std::vector<std::string> out;
    for (int i = 0; i < f.count; ++i) out.push_back(frameName(f, f.first + i));
    return out;
}

inline const std::string kCommonSheet = "Image/common/common1@2x.plist";

inline const std::vector<Sheet>& sheets()
{
    static const std::vector<Sheet> list = {
        {kCommonSheet, "Image/common/common1@2x.png", {
            {"bg_gray.png", 0, 1, 92, 96, Look::Dimmer, "", 0},
            {"btn_back.png", 0, 1, 240, 88, Look::Button, "もどる", Grey},
            {"btn_ok.png", 0, 1, 240, 88, Look::Button, "ＯＫ", Orange},
        }},
        {"Image/title/title1@2x.plist", "Image/title/title1@2x.png", {
            {"bg_title.png", 0, 1, 640, 960, Look::TitleBackground, "ぺるぽん", 0},
            {"title_mosquito_suck_%d.png", 0, 4, 100, 100, Look::TitleMosquito, "", 0},
            {"title_mosquito_flat.png", 0, 1, 100, 100, Look::TitleMosquito, "", 1},
            // Rests at design (125, 218), its forearm reaching up past the top of the screen.
            {"bg_title_hit_hand.png", 0, 1, 360, 1248, Look::SlapHand, "", 0},
        }},
        {"Image/title/title2@2x.plist", "Image/title/title2@2x.png", {
            {"btn_gamestart.png", 0, 1, 360, 96, Look::Button, "スタート", Orange},
            {"btn_ranking.png", 0, 1, 360, 96, Look::Button, "ランキング", Blue},
            {"btn_tesmo_app.png", 0, 1, 360, 96, Look::Button, "他のアプリ", Green},
            {"btn_twitter.png", 0, 1, 88, 88, Look::IconButton, "ツイート", Bird},
            {"btn_sound.png", 0, 1, 100, 100, Look::IconButton, "音量", Speaker},
            {"btn_tutorial.png", 0, 1, 100, 100, Look::IconButton, "遊び方", Book},
            // The trophy rate is printed over the top of this button (bitmap label at 25, 193).
            {"btn_treasure.png", 0, 1, 108, 124, Look::IconButton, "称号", Cup},
            {"btn_push_app_title.png", 0, 1, 128, 96, Look::IconButton, "おすすめ", Star},
            {"linebutton_40x40.png", 0, 1, 80, 80, Look::IconButton, "送る", Line},
            {"bg_review.png", 0, 1, 480, 320, Look::Panel,
             "レビューのお願い\nぺるぽんを楽しんでいただけましたか？\nよろしければ評価をお願いします！", Pink},
            {"btn_review_yes.png", 0, 1, 240, 88, Look::Button, "評価する", Orange},
            {"btn_review_no.png", 0, 1, 140, 88, Look::Button, "あとで", Grey},
        }},
        {"Image/production/production1@2x.plist", "Image/production/production1@2x.png", {
            // At design (160, 25) it reaches from below the screen's edge to y 52, a point behind
            // the foot of the advert page's web view (design y 51): no seam shows between them.
            {"bg_tesmo_app_advert.png", 0, 1, 640, 108, Look::AdvertBand, "", 0},
            {"btn_advert_close.png", 0, 1, 240, 80, Look::Button, "閉じる", Grey},
        }},
        {"Image/sound/sound1@2x.plist", "Image/sound/sound1@2x.png", {
            {"bg_large.png", 0, 1, 480, 400, Look::Panel, "", Blue},
            {"title_sound.png", 0, 1, 400, 80, Look::Word, "サウンド設定", Blue},
            {"title_se.png", 0, 1, 240, 60, Look::Word, "効果音の音量", Grey},
            {"btn_soundup.png", 0, 1, 120, 120, Look::IconButton, "大きく", Plus},
            {"btn_sounddown.png", 0, 1, 120, 120, Look::IconButton, "小さく", Minus},
        }},
        {"Image/game/game1@2x.plist", "Image/game/game1@2x.png", {
            // Stands at design (160, 140) in a round and (160, 65) on the result screen: 1660
            // rows reach from below the screen to its top at both.
            {"bg_game_arm.png", 0, 1, 640, 1660, Look::Arm, "", 0},
            {"bg_game_arm_after_point_0.png", 0, 1, 280, 280, Look::HandPrint, "", 0},
            {"bg_game_arm_after_point_1.png", 0, 1, 96, 60, Look::Swelling, "", 0},
            // Slaps at (mosquito x - 90, 130), its forearm reaching in past the left of the screen.
            {"bg_game_hit_hand.png", 0, 1, 1040, 600, Look::BigSlapHand, "", 0},
            {"bg_game_hit_fist.png", 0, 1, 480, 400, Look::Fist, "", 0},
            {"bg_game_effect_0.png", 0, 1, 480, 480, Look::Flash, "", 0},
            {"btn_game_hit.png", 0, 1, 600, 140, Look::Button, "たたく！", Red},
        }},
        // The mosquito frames are wider than tall: the sucking abdomen sits at their centre,
        // where the belly (same size) grows.
        {"Image/game/game2@2x.plist", "Image/game/game2@2x.png", {
            {"game_mosquito_walk_%d.png", 0, 4, 150, 112, Look::Mosquito, "", Walk},
            {"game_mosquito_fly_%d.png", 0, 4, 150, 112, Look::Mosquito, "", Fly},
            {"game_mosquito_suck_%d.png", 0, 4, 150, 112, Look::Mosquito, "", Suck},
            {"game_mosquito_fake_%d.png", 0, 4, 150, 112, Look::Mosquito, "", FeintLoop},
            {"game_mosquito_fake_0_%d.png", 0, 4, 150, 112, Look::Mosquito, "", Feint0},
            {"game_mosquito_fake_1_%d.png", 0, 4, 150, 112, Look::Mosquito, "", Feint1},
            {"game_mosquito_fake_2_%d.png", 0, 6, 150, 112, Look::Mosquito, "", Feint2},
            {"game_mosquito_happy_%d.png", 0, 4, 150, 112, Look::Mosquito, "", Happy},
            {"game_mosquito_die_%d.png", 0, 3, 150, 112, Look::Mosquito, "", Die},
            {"game_mosquito_flat.png", 0, 1, 150, 112, Look::Mosquito, "", Flat},
            {"game_mosquito_notice.png", 0, 1, 150, 112, Look::Mosquito, "", Notice},
            {"game_mosquito_stomach.png", 0, 1, 150, 112, Look::Stomach, "", 0},
        }},
        {"Image/game/game3@2x.plist", "Image/game/game3@2x.png", {
            // The hit word stands 120 points beside the mosquito at scale 1.4, the noticed word 100
            // points beside it at 1.7: drawn this narrow, each stays whole for a mosquito anywhere
            // from x 20 to 300.
            {"game_effect_0.png", 0, 1, 200, 80, Look::Word, "ヒット！", Orange, 108},
            {"game_effect_1.png", 0, 1, 440, 120, Look::Word, "会心の一撃！", Red},
            {"game_effect_3.png", 0, 1, 220, 72, Look::Word, "気づかれた！", Blue, 132},
            {"bg_treasure_get.png", 0, 1, 440, 420, Look::Panel, "称号獲得！", Orange},
        }},
        {"Image/result/result1@2x.plist", "Image/result/result1@2x.png", {
            {"bg_score_title_0.png", 0, 1, 320, 72, Look::Word, "今回のスコア", Blue},
            {"bg_score_title_1.png", 0, 1, 320, 72, Look::Word, "自己ベスト更新！", Red},
            {"btn_title.png", 0, 1, 96, 96, Look::IconButton, "タイトル", House},
            {"btn_retry.png", 0, 1, 96, 96, Look::IconButton, "リトライ", Retry},
            {"bg_result_hit_hand.png", 0, 1, 96, 96, Look::SmallHand, "", 0},
            {"bg_result_hit_fist.png", 0, 1, 96, 96, Look::SmallFist, "", 0},
            {"bg_result_score.png", 0, 1, 80, 32, Look::ScorePlate, "", 0},
        }},
        // The trophy pictures live here, not in the gallery's own sheet: the play layer's trophy
        // pop-up loads only this sheet before it shows one.
        {"Image/trophy/trophy1@2x.plist", "Image/trophy/trophy1@2x.png", {
            // 50 points: the grid's outer columns (centred 30 points from the edges) keep a margin.
            {"treasure_%d.png", 0, 32, 100, 100, Look::Badge, "", 0},
        }},
        {"Image/treasure/treasure1@2x.plist", "Image/treasure/treasure1@2x.png", {
            {"bg_treasure.png", 0, 1, 640, 960, Look::GalleryBackground, "称号一覧", 0},
            {"btn_treasure_prev.png", 0, 1, 160, 88, Look::Button, "◀ 前へ", Blue},
            {"btn_treasure_next.png", 0, 1, 160, 88, Look::Button, "次へ ▶", Blue},
            {"select_cursor.png", 0, 1, 116, 116, Look::Cursor, "", 0},
            {"new_treasure.png", 0, 1, 80, 32, Look::NewMark, "NEW", 0},
        }},
        {"Image/ranking/ranking1@2x.plist", "Image/ranking/ranking1@2x.png", {
            {"bg_ranking.png", 0, 1, 640, 960, Look::RankingBackground, "ランキング", 0},
            {"merank%02d.png", 1, 10, 80, 80, Look::RankBadge, "", 0},
            {"bg_internet.png", 0, 1, 480, 160, Look::Panel, "通信できませんでした\n電波の良い所で試してください", Grey},
            {"btn_merank_on.png", 0, 1, 192, 80, Look::Tab, "自己記録", 1},
            {"btn_merank_off.png", 0, 1, 192, 80, Look::Tab, "自己記録", 0},
            {"btn_world_on.png", 0, 1, 192, 80, Look::Tab, "周辺順位", 1},
            {"btn_world_off.png", 0, 1, 192, 80, Look::Tab, "周辺順位", 0},
            {"btn_top_on.png", 0, 1, 192, 80, Look::Tab, "トップ100", 1},
            {"btn_top_off.png", 0, 1, 192, 80, Look::Tab, "トップ100", 0},
            {"bg_world_white.png", 0, 1, 640, 66, Look::Stripe, "", 0},
            {"bg_world_me.png", 0, 1, 640, 66, Look::MeRow, "", 0},
            {"bg_worldrank.png", 0, 1, 180, 56, Look::RankPlate, "", 0},
        }},
        {"Image/joyvane/joyvane1@2x.plist", "Image/joyvane/joyvane1@2x.png", {
            {"bg_entry.png", 0, 1, 480, 380, Look::Panel,
             "名前の登録\nランキングに表示する名前\n\n\n\n８文字まで入力できます", Green},
            {"btn_entry.png", 0, 1, 280, 88, Look::Button, "登録する", Orange},
            {"btn_name.png", 0, 1, 120, 60, Look::NameField, "", 0},
        }},
        {"Image/change/change1@2x.plist", "Image/change/change1@2x.png", {
            {"change_title1.png", 0, 1, 400, 80, Look::Word, "順位アップ！", Red},
            {"change_title2.png", 0, 1, 400, 80, Look::Word, "順位ダウン…", Blue},
            {"arrow1.png", 0, 1, 120, 120, Look::Arrow, "", 1},
            {"arrow2.png", 0, 1, 120, 120, Look::Arrow, "", 0},
            // 1: the upper number is the new rank; 2: the upper number is the old one.
            {"bg_ranking_change1.png", 0, 1, 480, 400, Look::RankChange, "今回\n前回", Orange},
            {"bg_ranking_change2.png", 0, 1, 480, 400, Look::RankChange, "前回\n今回", Blue},
            {"btn_next.png", 0, 1, 280, 88, Look::Button, "次へ", Orange},
        }},
        {"Image/howto/howto1@2x.plist", "Image/howto/howto1@2x.png", {
            {"howto_01.png", 0, 1, 640, 960, Look::HowtoPage, "", 1},
        }},
        {"Image/howto/howto2@2x.plist", "Image/howto/howto2@2x.png", {
            {"howto_02.png", 0, 1, 640, 960, Look::HowtoPage, "", 2},
        }},
    };
    return list;
}

// A frame name, or a run of names, that a screen creates sprites or animations from.
struct FrameUse {
    std::string pattern;
    int first;
    int count;
};

// A screen at one moment: the sheets loaded then (the common sheet stays loaded once any screen
// has loaded it) and the frames it uses at that moment.
struct Screen {
    std::string name;
    std::vector<std::string> sheets;
    std::vector<FrameUse> frames;
};

inline const std::vector<Screen>& screens()
{
    static const std::vector<Screen> list = {
        {"TitleScene", {kCommonSheet, "Image/title/title1@2x.plist", "Image/title/title2@2x.plist",
                        "Image/sound/sound1@2x.plist"}, {
            {"bg_title.png", 0, 1}, {"title_mosquito_suck_%d.png", 0, 4}, {"title_mosquito_flat.png", 0, 1},
            {"bg_title_hit_hand.png", 0, 1}, {"btn_gamestart.png", 0, 1}, {"btn_ranking.png", 0, 1},
            {"btn_tesmo_app.png", 0, 1}, {"btn_twitter.png", 0, 1}, {"btn_sound.png", 0, 1},
            {"btn_tutorial.png", 0, 1}, {"btn_treasure.png", 0, 1}, {"btn_push_app_title.png", 0, 1},
            {"linebutton_40x40.png", 0, 1}, {"bg_gray.png", 0, 1}, {"bg_review.png", 0, 1},
            {"btn_review_yes.png", 0, 1}, {"btn_review_no.png", 0, 1}}},
        {"TitleScene advert page", {kCommonSheet, "Image/title/title1@2x.plist", "Image/title/title2@2x.plist",
                                    "Image/sound/sound1@2x.plist", "Image/production/production1@2x.plist"}, {
            {"bg_tesmo_app_advert.png", 0, 1}, {"btn_advert_close.png", 0, 1}}},
        {"SoundLayer", {kCommonSheet, "Image/title/title1@2x.plist", "Image/title/title2@2x.plist",
                        "Image/sound/sound1@2x.plist"}, {
            {"bg_gray.png", 0, 1}, {"bg_large.png", 0, 1}, {"title_sound.png", 0, 1}, {"title_se.png", 0, 1},
            {"btn_soundup.png", 0, 1}, {"btn_sounddown.png", 0, 1}, {"btn_back.png", 0, 1}}},
        {"PlayLayer", {kCommonSheet, "Image/game/game1@2x.plist", "Image/game/game2@2x.plist",
                       "Image/game/game3@2x.plist", "Image/result/result1@2x.plist"}, {
            {"bg_game_arm.png", 0, 1}, {"bg_game_hit_fist.png", 0, 1}, {"bg_game_arm_after_point_0.png", 0, 1},
            {"bg_game_arm_after_point_1.png", 0, 1}, {"bg_game_hit_hand.png", 0, 1},
            {"bg_game_effect_0.png", 0, 1}, {"game_effect_1.png", 0, 1}, {"game_effect_0.png", 0, 1},
            {"game_effect_3.png", 0, 1}, {"btn_game_hit.png", 0, 1}, {"game_mosquito_die_0.png", 0, 1},
            {"game_mosquito_stomach.png", 0, 1}, {"bg_gray.png", 0, 1}, {"bg_treasure_get.png", 0, 1},
            {"btn_ok.png", 0, 1},
            {"game_mosquito_walk_%d.png", 0, 4}, {"game_mosquito_fly_%d.png", 0, 4},
            {"game_mosquito_suck_%d.png", 0, 4}, {"game_mosquito_fake_%d.png", 0, 4},
            {"game_mosquito_fake_0_%d.png", 0, 4}, {"game_mosquito_fake_1_%d.png", 0, 4},
            {"game_mosquito_fake_2_%d.png", 0, 6}, {"game_mosquito_happy_%d.png", 0, 4},
            {"game_mosquito_die_%d.png", 0, 3}, {"game_mosquito_flat.png", 0, 1},
            {"game_mosquito_notice.png", 0, 1},
            {"bg_score_title_0.png", 0, 1}, {"bg_score_title_1.png", 0, 1}, {"btn_title.png", 0, 1},
            {"btn_retry.png", 0, 1}, {"bg_result_hit_fist.png", 0, 1}, {"bg_result_hit_hand.png", 0, 1},
            {"bg_result_score.png", 0, 1}}},
        {"PlayLayer trophy pop-up", {kCommonSheet, "Image/game/game1@2x.plist", "Image/game/game2@2x.plist",
                                     "Image/game/game3@2x.plist", "Image/result/result1@2x.plist",
                                     "Image/trophy/trophy1@2x.plist"}, {
            {"treasure_%d.png", 0, 32}, {"bg_treasure_get.png", 0, 1}, {"btn_ok.png", 0, 1}, {"bg_gray.png", 0, 1}}},
        // Reached only from the title, which has loaded the common sheet (for the back button).
        {"ArchiveScene", {kCommonSheet, "Image/treasure/treasure1@2x.plist", "Image/trophy/trophy1@2x.plist"}, {
            {"bg_treasure.png", 0, 1}, {"btn_treasure_prev.png", 0, 1}, {"btn_treasure_next.png", 0, 1},
            {"btn_back.png", 0, 1}, {"select_cursor.png", 0, 1}, {"new_treasure.png", 0, 1},
            {"treasure_%d.png", 0, 32}}},
        {"RankingScene", {"Image/ranking/ranking1@2x.plist", kCommonSheet}, {
            {"bg_ranking.png", 0, 1}, {"merank%02d.png", 1, 10}, {"btn_back.png", 0, 1}, {"bg_internet.png", 0, 1},
            {"btn_merank_on.png", 0, 1}, {"btn_merank_off.png", 0, 1}, {"btn_world_on.png", 0, 1},
            {"btn_world_off.png", 0, 1}, {"btn_top_on.png", 0, 1}, {"btn_top_off.png", 0, 1},
            {"bg_world_white.png", 0, 1}, {"bg_world_me.png", 0, 1}, {"bg_worldrank.png", 0, 1}}},
        {"RegisterScene", {"Image/joyvane/joyvane1@2x.plist", kCommonSheet}, {
            {"bg_gray.png", 0, 1}, {"bg_entry.png", 0, 1}, {"btn_entry.png", 0, 1}, {"btn_name.png", 0, 1}}},
        {"InformationScene", {"Image/change/change1@2x.plist", kCommonSheet}, {
            {"bg_gray.png", 0, 1}, {"change_title1.png", 0, 1}, {"change_title2.png", 0, 1}, {"arrow1.png", 0, 1},
            {"arrow2.png", 0, 1}, {"bg_ranking_change1.png", 0, 1}, {"bg_ranking_change2.png", 0, 1},
            {"btn_next.png", 0, 1}}},
        {"HowtoScene", {"Image/howto/howto1@2x.plist", "Image/howto/howto2@2x.plist", kCommonSheet}, {
            {"howto_01.png", 0, 1}, {"howto_02.png", 0, 1}}},
    };
    return list;
}

// A touchable sprite at its place on screen (design points, scale as the screen sets it).
struct Place {
    std::string frame;
    float x;
    float y;
    float scale;
};

// Touch targets that are on screen at the same time.
struct ButtonGroup {
    std::string name;
    std::vector<Place> buttons;
};

inline const std::vector<ButtonGroup>& buttonGroups()
{
    static const std::vector<ButtonGroup> list = [] {
        std::vector<ButtonGroup> g = {
            {"title menu", {{"btn_gamestart.png", 160, 160, 1}, {"btn_ranking.png", 160, 100, 1},
                            {"btn_tesmo_app.png", 160, 40, 1}, {"btn_twitter.png", 290, 160, 1},
                            {"btn_sound.png", 30, 100, 1}, {"btn_tutorial.png", 30, 40, 1},
                            {"btn_treasure.png", 30, 170, 1}, {"btn_push_app_title.png", 275, 325, 1},
                            {"linebutton_40x40.png", 290, 100, 1}}},
            {"title review request", {{"btn_review_yes.png", 145, 190, 1}, {"btn_review_no.png", 250, 190, 1}}},
            {"title advert page", {{"btn_advert_close.png", 160, 23, 1}}},
            {"sound layer", {{"btn_soundup.png", 260, 264, 1}, {"btn_sounddown.png", 60, 264, 1},
                             {"btn_back.png", 160, 190, 1}}},
            {"round", {{"btn_game_hit.png", 160, 38, 1}}},
            {"result screen", {{"btn_title.png", 134, 230, 1}, {"btn_retry.png", 186, 230, 1}}},
            {"trophy pop-up", {{"btn_ok.png", 160, 130, 1}}},
            {"ranking, selected tabs", {{"btn_back.png", 160, 30, 1}, {"btn_merank_on.png", 56, 350, 1},
                                        {"btn_world_on.png", 160, 350, 1}, {"btn_top_on.png", 264, 350, 1}}},
            {"ranking, other tabs", {{"btn_back.png", 160, 30, 1}, {"btn_merank_off.png", 56, 350, 1},
                                     {"btn_world_off.png", 160, 350, 1}, {"btn_top_off.png", 264, 350, 1}}},
            {"registration", {{"btn_entry.png", 160, 160, 1}}},
            {"information", {{"btn_next.png", 160, 90, 1}}},
        };
        // The gallery: three buttons and the 20 pictures of a page in a 5 x 4 grid.
        ButtonGroup gallery{"trophy gallery", {{"btn_treasure_prev.png", 50, 25, 1},
                                               {"btn_treasure_next.png", 270, 25, 1},
                                               {"btn_back.png", 160, 25, 1}}};
        for (int i = 0; i < 20; ++i) {
            const int c = i % 5, r = i / 5;
            gallery.buttons.push_back({"treasure_" + std::to_string(i) + ".png", 65.0f * c + 30,
                                       480.0f - (69 * r + 95), 1});
        }
        g.push_back(gallery);
        return g;
    }();
    return list;
}

// Plain pictures (not sheet frames).
struct Picture {
    std::string file;
    int width;
    int height;
    Look look;
};

inline const std::vector<Picture>& pictures()
{
    static const std::vector<Picture> list = {
        {"Default@2x.png", 640, 960, Look::Splash},
    };
    return list;
}

struct BitmapFont {
    std::string fnt;
    std::string page;       // the page picture, beside the .fnt
    std::string characters; // what the game prints with it: numbers formatted with "%d"
};

inline const std::vector<BitmapFont>& bitmapFonts()
{
    static const std::vector<BitmapFont> list = {
        {"Image/font/score.fnt", "score.png", "0123456789-"},
    };
    return list;
}

struct Particle {
    std::string plist;
    std::string texture;  // relative to the plist's folder, as particle editors write it
    int style;            // 0: a burst around the total, 1: a shower from the top
};

inline const std::vector<Particle>& particles()
{
    static const std::vector<Particle> list = {
        {"Image/game/bg_result_star.plist", "bg_result_star.png", 0},
        {"Image/game/bg_result_star2.plist", "bg_result_star.png", 1},
    };
    return list;
}

enum class Tone {
    Click, Pop, Slap, Great, Crash, Step, Buzz, Notice, Fall, Clear, Start, Trophy, Jingle0, Jingle2, Jingle,
    Music, Production,
};

struct Sound {
    std::string file;
    Tone tone;
    float seconds;
};

// The ".wav" files are 16-bit mono PCM at 22050 Hz; the ".mp3" files are MPEG audio encoded from
// the same kind of samples (by LAME, at build time).
inline const std::vector<Sound>& sounds()
{
    static const std::vector<Sound> list = {
        {"Sound/decide.wav", Tone::Click, 0.08f},
        {"Sound/press.wav", Tone::Pop, 0.08f},
        {"Sound/press2.wav", Tone::Slap, 0.18f},
        {"Sound/great.wav", Tone::Great, 0.45f},
        {"Sound/crash.wav", Tone::Crash, 0.6f},
        {"Sound/walk.wav", Tone::Step, 0.04f},
        {"Sound/mos_fly.wav", Tone::Buzz, 0.6f},
        {"Sound/notice.wav", Tone::Notice, 0.25f},
        {"Sound/fall.wav", Tone::Fall, 0.9f},
        {"Sound/score0.wav", Tone::Jingle0, 0.7f},
        {"Sound/score2.wav", Tone::Jingle2, 2.7f},
        {"Sound/score.wav", Tone::Jingle, 6.4f},
        {"Sound/clear.mp3", Tone::Clear, 1.4f},
        {"Sound/start.mp3", Tone::Start, 1.0f},
        {"Sound/archive.mp3", Tone::Trophy, 1.0f},
        {"Sound/bgm.mp3", Tone::Music, 8.0f},
        {"Sound/production.mp3", Tone::Production, 3.0f},
    };
    return list;
}

} // namespace assetlist
