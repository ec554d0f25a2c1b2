-- Values at the edges of the player's fields, every frame.
function on_frame()
  gv.player.level = 255
  gv.player.max_hp = 0
  gv.player.hp = 65535
end
