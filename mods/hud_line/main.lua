-- Draws one line over the top-left corner of the game picture during play.
function on_draw()
  if gv.context() ~= "gameplay" then return end
  local p = gv.player
  local x, y = ui.game_to_screen(8, 8)
  ui.draw_text(x, y, string.format("HP %d/%d  MP %d/%d  Gold %d",
    p.hp, p.max_hp, p.mp, p.max_mp, p.gold), 1, 1, 0.6)
end
